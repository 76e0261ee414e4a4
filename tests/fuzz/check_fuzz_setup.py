#!/usr/bin/env python3
"""The fuzzing set-up and the clang builds, checked with clang itself.

  check_fuzz_setup.py flags <source> <work>
      Configures the fuzz build (ZV_FUZZ) and a clang sanitizer build (ZV_SANITIZE) and
      checks that every file of both, the fuzz targets' own sources included, is compiled
      with the alignment check off: the last -f[no-]sanitize= option that names
      "alignment" or "undefined" must turn it off.
  check_fuzz_setup.py link <source> <work>
      Builds the QR Code library (loaded by name, linked with --no-undefined where the
      compiler allows) in a clang sanitizer build.
  check_fuzz_setup.py halt <source> <work>
      Builds a fuzz target with one signed overflow and runs scripts/run-fuzz.sh on it:
      the run must stop there, keep the input as a finding, fail, and print its summary.

<work> keeps the build folders between runs, so a second run only checks again.
"""
import json
import os
import shlex
import shutil
import subprocess
import sys


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def configure(source, build, *options):
    env = dict(os.environ, CC="clang", CXX="clang++")
    done = run(["cmake", "-S", source, "-B", build, "-G", "Ninja",
                "-DCMAKE_C_COMPILER=clang", "-DCMAKE_CXX_COMPILER=clang++",
                "-DZV_BUILD_TESTS=OFF", "-DZV_BUILD_BENCH=OFF", *options], env=env)
    if done.returncode != 0:
        sys.exit("configuring %s failed:\n%s" % (build, done.stdout[-3000:]))


def alignment_checked(arguments):
    """Whether the compiler runs the alignment check, from the order of its options."""
    checked = False
    for a in arguments:
        for prefix, value in (("-fsanitize=", True), ("-fno-sanitize=", False)):
            if a.startswith(prefix):
                names = a[len(prefix):].split(",")
                if "alignment" in names or "undefined" in names or "all" in names:
                    checked = value
    return checked


def check_flags(source, work):
    bad = []
    for name, options in (("fuzz", ["-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DZV_FUZZ=ON"]),
                          ("sanitize", ["-DCMAKE_BUILD_TYPE=Debug", "-DZV_SANITIZE=ON"])):
        build = os.path.join(work, "clang-" + name)
        configure(source, build, *options)
        with open(os.path.join(build, "compile_commands.json")) as f:
            commands = json.load(f)
        fuzz_sources = 0
        for c in commands:
            args = c.get("arguments") or shlex.split(c["command"])
            rel = os.path.relpath(c["file"], source)
            fuzz_sources += rel.startswith("fuzz" + os.sep)
            if alignment_checked(args):
                bad.append("%s: %s" % (name, rel))
        if fuzz_sources == 0:
            bad.append("%s: no fuzz target is compiled" % name)
    if bad:
        sys.exit("compiled with the alignment check on:\n  " + "\n  ".join(bad[:40]))
    print("alignment check off in every file of the fuzz and clang sanitizer builds")


def check_link(source, work):
    build = os.path.join(work, "clang-sanitize")
    configure(source, build, "-DCMAKE_BUILD_TYPE=Debug", "-DZV_SANITIZE=ON")
    done = run(["cmake", "--build", build, "--target", "zvmatrix", "-j", "2"])
    if done.returncode != 0:
        sys.exit("the clang sanitizer build cannot link libzvmatrix.so:\n" + done.stdout[-3000:])
    print("libzvmatrix.so links in a clang sanitizer build")


PROBE = r"""
#include <climits>
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 3 && data[0] == 'U' && data[1] == 'B') {
        volatile int big = INT_MAX;
        volatile int sum = big + (data[2] | 1); // signed overflow: undefined
        (void)sum;
    }
    return 0;
}
"""

def check_halt(source, work):
    build = os.path.join(work, "run-fuzz-probe")
    shutil.rmtree(build, ignore_errors=True)
    os.makedirs(os.path.join(build, "fuzz"))
    src = os.path.join(build, "probe.cpp")
    with open(src, "w") as f:
        f.write(PROBE)
    target = os.path.join(build, "fuzz", "fuzz_ubprobe")
    done = run(["clang++", "-g", "-O1", "-fsanitize=fuzzer,address,undefined", src, "-o", target])
    if done.returncode != 0:
        sys.exit("clang cannot build a fuzz target:\n" + done.stdout[-3000:])
    # A seed that reaches the overflow at once, as a committed corpus would hold it.
    seeds = os.path.join(build, "fuzz-work", "ubprobe")
    os.makedirs(seeds)
    with open(os.path.join(seeds, "seed"), "wb") as f:
        f.write(b"UB\x01")
    env = dict(os.environ)
    env.pop("UBSAN_OPTIONS", None)
    done = run(["bash", os.path.join(source, "scripts", "run-fuzz.sh"), build, "5"], env=env)
    findings = os.listdir(os.path.join(build, "fuzz-findings", "ubprobe"))
    problems = []
    if done.returncode == 0:
        problems.append("run-fuzz.sh succeeded")
    if not findings:
        problems.append("no finding kept")
    if "runtime error:" not in done.stdout:
        problems.append("the report is not shown")
    summary = [l for l in done.stdout.splitlines() if l.startswith("ubprobe ")]
    if len(summary) != 1 or summary[0].split()[-1] != str(len(findings)):
        problems.append("no summary line: target, runs, exec/s, findings")
    if problems:
        sys.exit("undefined behaviour went unnoticed (%s):\n%s" % ("; ".join(problems),
                                                                    done.stdout[-3000:]))
    print("run-fuzz.sh stopped at the undefined behaviour:", summary[0])


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    what, source, work = sys.argv[1:]
    if not shutil.which("clang++"):
        sys.exit("clang++ is missing (scripts/setup.sh installs it)")
    os.makedirs(work, exist_ok=True)
    {"flags": check_flags, "link": check_link, "halt": check_halt}[what](source, work)


if __name__ == "__main__":
    main()
