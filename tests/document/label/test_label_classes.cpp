// Every class a label file may name can be created by name once the label
// library has registered its classes. This program refers to none of the
// classes itself, so a class the linker dropped would be missing here.
#include "document/label/label_services.h"
#include "platform/core/object.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(LabelClasses, EveryClassALabelFileMayNameIsCreatedByName) {
    RegisterLabelClasses();
    const CRuntimeClass* object = CRuntimeClass::FromName("CZvObj");
    ASSERT_NE(object, nullptr);
    struct Case {
        const char* name;
        bool labelObject;
    } cases[] = {
        {"CRectObj", true},      {"CPolyObj", true},      {"CGrpObj", true},
        {"CBkgrObj", true},      {"CZvOleObj", true},     {"CZvItem", false},
        {"CDBMerge", false},     {"CDBMergeList", false}, {"CDBMergeField", false},
        {"CLayoutSheet", false}, {"CZvPanel", false},
    };
    for (const Case& c : cases) {
        const CRuntimeClass* cls = CRuntimeClass::FromName(c.name);
        ASSERT_NE(cls, nullptr) << c.name;
        std::unique_ptr<CObject> made(CRuntimeClass::CreateObject(c.name));
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, c.name);
        EXPECT_EQ(made->IsKindOf(object), c.labelObject) << c.name;
    }
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchObj"), nullptr);
}

} // namespace
