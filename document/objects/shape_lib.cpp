/*
 * Passes shape requests to the test library if one is set, else to the bound one, and answers with
 * empty values when there is none. The bound library is looked up on the first request that needs
 * it, and a null outcome is kept too. ShapeLibFree asks for the current library again, so a result
 * must be freed while the library that built it is still in place.
 */
#include "document/objects/shape_lib.h"

#include "platform/ipc/shared_library.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

zv::backdrop::ShapeLibrary* g_testLibrary = nullptr;

zv::backdrop::ShapeLibrary* BoundLibrary() {
    static std::once_flag once;
    static zv::backdrop::ShapeLibrary* library = nullptr;
    std::call_once(once, [] {
        // Loaded once and kept for the life of the process.
        static std::unique_ptr<zv::ipc::SharedLibrary> module =
            zv::ipc::SharedLibrary::Load("zvbackdrop");
        if (!module)
            return;
        auto entry = reinterpret_cast<ZvShapeLibraryEntry>(module->Symbol(kZvShapeLibrarySymbol));
        if (entry)
            library = entry(zv::backdrop::kShapeLibraryVersion);
    });
    return library;
}

// What a build gives when there is no library: nothing to draw. Freeing it
// is a no-op, so it can be handed out any number of times.
ShapeLibResult g_empty{};

} // namespace

zv::backdrop::ShapeLibrary* ShapeLibInstance() {
    return g_testLibrary ? g_testLibrary : BoundLibrary();
}

void SetShapeLibraryForTesting(zv::backdrop::ShapeLibrary* library) {
    g_testLibrary = library;
}

ShapeLibResult* ShapeLibBuild(int shapeSet, int shape, const RECT* rect, int rotation) {
    zv::backdrop::ShapeLibrary* lib = ShapeLibInstance();
    if (!lib || !rect)
        return &g_empty;
    ShapeLibResult* result = lib->Build(shapeSet, shape, *rect, rotation);
    return result ? result : &g_empty;
}

void ShapeLibFree(ShapeLibResult* result) {
    // g_empty is static and came from no library, so it must not reach lib->Free.
    if (!result || result == &g_empty)
        return;
    if (zv::backdrop::ShapeLibrary* lib = ShapeLibInstance())
        lib->Free(result);
}

int ShapeLibPartFlags(int shapeSet, int shape) {
    zv::backdrop::ShapeLibrary* lib = ShapeLibInstance();
    return lib ? lib->PartFlags(shapeSet, shape) : 0;
}

std::vector<int> ShapeLibShapeNumbers(int shapeSet) {
    zv::backdrop::ShapeLibrary* lib = ShapeLibInstance();
    if (!lib)
        return {};
    // The first call only counts, the second fills a buffer of that size; max keeps a negative
    // count from becoming a huge size_t.
    const int n = lib->ShapeNumbers(shapeSet, nullptr, 0);
    std::vector<int> numbers(size_t(std::max(n, 0)));
    if (n > 0)
        lib->ShapeNumbers(shapeSet, numbers.data(), n);
    return numbers;
}
