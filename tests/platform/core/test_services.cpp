// The process's services: what a test installs goes with its scope, scopes
// nest, and the editor services answer from memory until the editor's own
// are installed.
#include "platform/core/editor_services.h"
#include "platform/core/services.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A slot type serves only as a key: its Value alias names what Service hands back, here a pointer
// that reads as nullptr while nothing is set.
struct NumberSlot {
    using Value = int*;
};
// A slot may hold a callable too; an unset one comes back as an empty std::function, so callers
// test it before they call it.
struct HandlerSlot {
    using Value = std::function<int(int)>;
};

TEST(Services, ScopesHoldTheirOwnSlotsAndRestoreTheOuterOnes) {
    // Declared ahead of the scopes, so the pointers stored in the slots do not outlive the
    // numbers.
    int outer = 1, inner = 2;
    zv::ScopedServices base;
    zv::CurrentServices().Set<NumberSlot>(&outer);
    {
        zv::ScopedServices scope;
        EXPECT_EQ(zv::Service<NumberSlot>(), nullptr) << "a scope starts empty";
        EXPECT_FALSE(zv::Service<HandlerSlot>());
        zv::CurrentServices().Set<NumberSlot>(&inner);
        zv::CurrentServices().Set<HandlerSlot>([](int v) { return v * 3; });
        EXPECT_EQ(zv::Service<NumberSlot>(), &inner);
        EXPECT_EQ(zv::Service<HandlerSlot>()(5), 15);
    }
    EXPECT_EQ(zv::Service<NumberSlot>(), &outer);
    EXPECT_FALSE(zv::Service<HandlerSlot>()) << "nothing leaks out of a scope";
    // A null pointer does not count as an installed service: after this the scope reports itself
    // empty.
    zv::CurrentServices().Set<NumberSlot>(nullptr);
    EXPECT_EQ(zv::Service<NumberSlot>(), nullptr);
    EXPECT_TRUE(zv::CurrentServices().Empty());
}

TEST(Services, EditorServicesAnswerFromMemoryUntilOthersAreInstalled) {
    zv::ScopedServices scope;
    CEditorServices& memory = EditorServices();
    EXPECT_EQ(memory.GetInt("Objects", "Width", 7), 7);
    memory.WriteInt("Objects", "Width", 12);
    memory.WriteString("objects", "NAME", "ab");
    // Sections and keys are matched without regard to case, as the settings store does.
    EXPECT_EQ(EditorServices().GetInt("OBJECTS", "width", 7), 12);
    EXPECT_EQ(EditorServices().GetProfileString("Objects", "Name"), "ab");
    EXPECT_EQ(EditorServices().RegistryKey(), kDefaultRegistryKey);

    CEditorServices mine;
    mine.strings[1310] = "No printer";
    SetEditorServices(&mine);
    EXPECT_EQ(&EditorServices(), &mine);
    // The new object has settings of its own, so the 12 written above is not seen and the default
    // comes back.
    EXPECT_EQ(EditorServices().GetInt("Objects", "Width", 7), 7);
    EXPECT_EQ(EditorServices().LoadString(1310), "No printer");
    // The message box only records its id in messages, so a test can check what would have been
    // shown.
    EditorServices().MessageBox(1310);
    EXPECT_EQ(mine.messages, std::vector<UINT>{1310});
    SetEditorServices(nullptr);
    EXPECT_EQ(&EditorServices(), &memory) << "the in-memory services come back with their settings";
    EXPECT_TRUE(memory.Has("Objects", "Width"));
    {
        zv::ScopedServices inner;
        // The in-memory services belong to their scope; a nested one starts with a fresh, empty
        // set.
        EXPECT_NE(&EditorServices(), &memory);
        EXPECT_FALSE(EditorServices().Has("Objects", "Width"));
    }
}

} // namespace
