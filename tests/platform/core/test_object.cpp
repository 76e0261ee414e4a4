/*
 * Checks run-time class records and the exception classes built on them. Three small classes
 * provide a record without creation, a record with creation, and no record of their own; the first
 * test queries them by object, by macro and by name. The second test throws and catches exceptions
 * through base types, then checks error mapping and message text.
 */
#include "platform/core/exceptions.h"
#include "platform/core/object.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
class CShape : public CObject {
    DECLARE_DYNAMIC(CShape)
};
class CBox : public CShape {
    DECLARE_DYNCREATE(CBox)
public:
    int size = 7;
};
// No macro is declared here, so GetRuntimeClass is inherited from CObject and can't tell this
// class from its base.
class CPlain : public CObject {
public:
    int x = 0;
};
} // namespace

// These macros stand outside the unnamed namespace but define members of classes inside it. The
// second argument links each record to its base, and IsKindOf follows that chain from CBox through
// CShape to CObject.
IMPLEMENT_DYNAMIC(CShape, CObject)
IMPLEMENT_DYNCREATE(CBox, CShape)

TEST(RuntimeClass, KindAndCreationByName) {
    CBox box;
    EXPECT_TRUE(box.IsKindOf(RUNTIME_CLASS(CBox)));
    EXPECT_TRUE(box.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(box.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(box.IsKindOf(RUNTIME_CLASS(CFileException)));
    EXPECT_FALSE(box.IsKindOf(nullptr));
    EXPECT_STREQ(box.GetRuntimeClass()->m_lpszClassName, "CBox");
    EXPECT_EQ(RUNTIME_CLASS(CBox)->m_pBaseClass, RUNTIME_CLASS(CShape));

    // A class without its own record reports its base's.
    CPlain plain;
    EXPECT_EQ(plain.GetRuntimeClass(), RUNTIME_CLASS(CObject));

    EXPECT_EQ(CRuntimeClass::FromName("CBox"), RUNTIME_CLASS(CBox));
    EXPECT_EQ(CRuntimeClass::FromName("CArchiveException"), RUNTIME_CLASS(CArchiveException));
    // Names are matched with case, so "cbox" finds nothing although "CBox" is registered.
    EXPECT_EQ(CRuntimeClass::FromName("cbox"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);

    // The caller owns the new object, and unique_ptr deletes it through a CObject pointer. The
    // value 7 read below shows that the CBox constructor ran.
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CBox"));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(RUNTIME_CLASS(CBox)));
    EXPECT_EQ(static_cast<CBox*>(made.get())->size, 7);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CBox, made.get()), made.get());
    EXPECT_EQ(DYNAMIC_DOWNCAST(CException, made.get()), nullptr);
    // Not creatable: only a class record.
    EXPECT_EQ(CRuntimeClass::CreateObject("CShape"), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);
    EXPECT_FALSE(RUNTIME_CLASS(CBox)->IsSerializable());
}

TEST(Exceptions, CausesMessagesAndCatching) {
    try {
        AfxThrowArchiveException(CArchiveException::badSchema, "label.zvl");
        FAIL();
    } catch (CException& e) {
        // The static_cast below does no check of its own, so this assertion has to stop the test
        // first if the type is wrong.
        ASSERT_TRUE(e.IsKindOf(RUNTIME_CLASS(CArchiveException)));
        auto& ae = static_cast<CArchiveException&>(e);
        EXPECT_EQ(ae.m_cause, 7);
        EXPECT_EQ(ae.m_strFileName, "label.zvl");
        char buf[256];
        EXPECT_TRUE(e.GetErrorMessage(buf, sizeof buf));
        EXPECT_NE(std::string(buf).find("label.zvl"), std::string::npos);
        // The reference names the thrown object itself, which the language destroys when the
        // handler ends, so Delete must not free it here.
        e.Delete();
    }
    try {
        CFileException::ThrowErrno(ENOENT, "missing.txt");
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos);
    }
    EXPECT_EQ(CFileException::ErrnoToException(EACCES), CFileException::accessDenied);
    EXPECT_EQ(CFileException::ErrnoToException(ENOSPC), CFileException::diskFull);
    // An error number with no mapping falls back to the generic cause.
    EXPECT_EQ(CFileException::ErrnoToException(12345), CFileException::genericException);

    // The message buffer is cut without splitting a double-byte character.
    CFileException fe(CFileException::fileNotFound, ENOENT, "\x95\x5c\x95\x5c");
    // Three bytes hold one double-byte character and the terminator, so only the first character
    // of the file name that starts the message fits.
    char small[3];
    fe.GetErrorMessage(small, sizeof small);
    EXPECT_EQ(std::string(small), "\x95\x5c");
    EXPECT_THROW(AfxThrowUserException(), CUserException);
    EXPECT_THROW(AfxThrowMemoryException(), CMemoryException);
}
