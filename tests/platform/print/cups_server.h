// A CUPS server of the test's own: cupsd from the system's package with its
// configuration, spool, logs and socket in a temporary folder (a domain socket,
// nothing on the network), pointed to by CUPS_SERVER for this process. Queues
// are made with lpadmin from PPDs compiled at build time from the sample
// drivers (ZV_CUPS_PPD_DIR), so making one takes milliseconds. The server is
// stopped when the object goes.
#pragma once

#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class CupsServer {
public:
    static constexpr const char* kCupsd = "/usr/sbin/cupsd";
    static constexpr const char* kServerBin = "/usr/lib/cups";

    // Before Start: the server runs backends from a folder of its own (BackendFolder(),
    // empty at first) and the system's filters and helpers; nothing is installed into the
    // system's backend folder.
    void UsePrivateBackends() { m_privateBackends = true; }
    QString BackendFolder() const { return m_dir.path() + "/serverbin/backend"; }
    // Before Start: a variable every filter and backend of the server gets.
    void SetEnv(const QString& name, const QString& value) {
        m_env += QString("SetEnv %1 %2\n").arg(name, value);
    }

    // Empty when the server runs, else why it cannot (the caller skips).
    QString Start() {
        if (::geteuid() != 0)
            return "cupsd needs root to start as a server of its own";
        if (::access(kCupsd, X_OK) != 0 || QStandardPathsFind("lpadmin").isEmpty())
            return "cupsd or lpadmin is not installed";
        if (!QFile::exists(PpdPath("generic.ppd")))
            return "the sample PPDs were not built (ppdc missing)";
        if (!m_dir.isValid())
            return "no temporary folder";
        const QString root = m_dir.path();
        for (const char* sub : {"spool", "tmp", "cache", "state", "log", "ppd", "out"})
            QDir(root).mkpath(sub);
        // Filters run as the lp user: they need to reach the temporary and output folders.
        ::chmod(root.toLocal8Bit().constData(), 0755);
        for (const char* open : {"tmp", "out"})
            ::chmod((root + "/" + open).toLocal8Bit().constData(), 0777);
        QString serverBin;
        if (m_privateBackends) {
            // The system's programs, but a backend folder of this server's own.
            serverBin = root + "/serverbin";
            QDir(root).mkpath("serverbin/backend");
            for (const char* folder : {"serverbin", "serverbin/backend"})
                ::chmod((root + "/" + folder).toLocal8Bit().constData(), 0755);
            for (const QString& entry :
                 QDir(kServerBin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
                if (entry != "backend")
                    QFile::link(QString(kServerBin) + "/" + entry, serverBin + "/" + entry);
        }
        Write("cupsd.conf", QString("Listen %1\nLogLevel warn\nDefaultAuthType None\n"
                                    "Browsing No\nWebInterface No\nMaxJobs 0\nAccessLogLevel all\n"
                                    "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                    "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n"
                                    "</Policy>\n")
                                .arg(Socket()));
        Write("cups-files.conf",
              QString("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\n"
                      "CacheDir %1/cache\nStateDir %1/state\nErrorLog %1/log/error_log\n"
                      "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n")
                      .arg(root) +
                  (serverBin.isEmpty() ? QString() : "ServerBin " + serverBin + "\n") + m_env);
        const QByteArray conf = (root + "/cupsd.conf").toLocal8Bit();
        const QByteArray files = (root + "/cups-files.conf").toLocal8Bit();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execl(kCupsd, kCupsd, "-f", "-c", conf.constData(), "-s", files.constData(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (m_pid < 0)
            return "fork failed";
        const QByteArray sock = Socket().toLocal8Bit();
        for (int i = 0; i < 200 && !QFile::exists(Socket()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!QFile::exists(Socket()))
            return "cupsd did not start: " + Log("error_log");
        ::setenv("CUPS_SERVER", sock.constData(), 1);
        ::setenv("HOME", root.toLocal8Bit().constData(), 1); // no per-user CUPS options
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
        cupsSetServer(sock.constData());
        return {};
    }

    ~CupsServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

    static QString PpdPath(const QString& file) { return QString(ZV_CUPS_PPD_DIR "/") + file; }

    // The first label printer of the sample drivers, found by its driver type
    // (its file name is whatever the drivers call it).
    static QString LabelPpd() {
        QFile drv("/usr/share/cups/drv/sample.drv");
        if (!drv.open(QIODevice::ReadOnly))
            return {};
        QString last;
        QTextStream in(&drv);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith("PCFileName"))
                last = line.section('"', 1, 1);
            else if (line.startsWith("DriverType label"))
                return PpdPath(last);
        }
        return {};
    }

    // A queue writing what it prints to out/<name>.out; empty on success, else lpadmin's words.
    QString AddQueue(const QString& name, const QString& ppd, const QStringList& more = {}) {
        return Admin(QStringList{"-p", name, "-E", "-v", "file:" + Output(name), "-P", ppd} + more);
    }
    QString Admin(const QStringList& args, const QString& program = "lpadmin") {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return program + ": " + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    QString Output(const QString& queue) const { return m_dir.path() + "/out/" + queue + ".out"; }
    QString Socket() const { return m_dir.path() + "/cups.sock"; }
    QString Log(const QString& file) const {
        QFile f(m_dir.path() + "/log/" + file);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    QString Folder() const { return m_dir.path(); }

    // Waits until the queue has no job left (the output is then complete).
    bool WaitIdle(const QString& queue, int timeoutMs = 20000) {
        const QByteArray q = queue.toLocal8Bit();
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            cups_job_t* jobs = nullptr;
            const int n =
                cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, q.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
            cupsFreeJobs(n, jobs);
            if (n == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    static QString QStandardPathsFind(const QString& name) {
        for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
            if (QFile::exists(QString(dir) + "/" + name))
                return QString(dir) + "/" + name;
        return {};
    }
    void Write(const QString& name, const QString& text) {
        QFile f(m_dir.path() + "/" + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toLocal8Bit());
    }

    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    bool m_privateBackends = false;
    QString m_env;
};
