// A command that fails with an exception: the editor says so and goes on with
// every label as it was; running out of memory writes the modified labels to
// recovery files that the next start offers to open.
#include "editing_fixture.h"

#include "document/label/zvdoctempl.h"
#include "platform/core/exceptions.h"
#include "platform/framework/failure.h"

#include <filesystem>
#include <new>
#include <stdexcept>

namespace {

class CommandFailureTest : public LabelEditingTest {
protected:
    void SetUp() override {
        LabelEditingTest::SetUp();
        std::filesystem::remove_all(zvfw::RecoveryFolder());
        // Two modified labels: the started one and a second one.
        AddRect(CRect(10, 10, 100, 60));
        doc->SetModifiedFlag(TRUE);
        second = static_cast<CZvDoc*>(app->GetLabelTemplate()->OpenDocumentFile(nullptr));
        ASSERT_NE(second, nullptr);
        AddRect(CRect(10, 10, 50, 50), second);
        AddRect(CRect(60, 10, 90, 50), second);
        second->SetModifiedFlag(TRUE);
        Pump();
    }
    void TearDown() override {
        zvfw::SetCommandFault(nullptr);
        zvfw::SetFatalEnd(nullptr);
        LabelEditingTest::TearDown();
    }
    std::vector<CZvDoc*> Labels() const {
        std::vector<CZvDoc*> out;
        for (CDocument* d : app->GetLabelTemplate()->GetDocuments())
            out.push_back(static_cast<CZvDoc*>(d));
        return out;
    }
    // Injects the exception into the dispatch of the next Select All.
    template <class E> void FailSelectAllWith(E e) {
        zvfw::SetCommandFault([e](UINT id) {
            if (id == ID_EDIT_SELECT_ALL)
                throw e;
        });
    }
    CZvDoc* second = nullptr;
};

TEST_F(CommandFailureTest, AFailingCommandIsReportedAndTheLabelsStayAsTheyWere) {
    const QByteArray first = Saved(doc), other = Saved(second);
    struct Case {
        const char* name;
        std::function<void()> inject;
        size_t messages;
    };
    const Case cases[] = {
        {"a standard exception", [&] { FailSelectAllWith(std::runtime_error("injected")); }, 1},
        {"a file exception",
         [&] { FailSelectAllWith(CFileException(CFileException::genericException)); }, 1},
        {"an exception of no known kind", [&] { FailSelectAllWith(42); }, 1},
        {"a cancel the thrower has reported", [&] { FailSelectAllWith(CUserException()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        c.inject();
        Command(ID_EDIT_SELECT_ALL);
        Pump();
        ASSERT_EQ(boxes.size(), c.messages);
        if (c.messages)
            EXPECT_NE(boxes[0].find("could not be completed"), std::string::npos) << boxes[0];
        ASSERT_EQ(Labels().size(), 2u);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(second->IsModified());
        EXPECT_EQ(Saved(doc), first);
        EXPECT_EQ(Saved(second), other);
        EXPECT_TRUE(view->GetSelection().IsEmpty());
    }
    // The editor goes on: the same command works once the fault is gone.
    zvfw::SetCommandFault(nullptr);
    boxes.clear();
    Command(ID_EDIT_SELECT_ALL);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(view->GetSelection().GetCount(), 1);
}

TEST_F(CommandFailureTest, RunningOutOfMemoryLeavesRecoveryFilesThatTheNextStartOffers) {
    // The first label has a file of its own; the second has none.
    const QString shelf = dir.filePath("shelf.lbl");
    ASSERT_TRUE(doc->OnSaveDocument(zvfw::FromQString(shelf)));
    doc->SetPathName(zvfw::FromQString(shelf), FALSE);
    AddRect(CRect(120, 10, 150, 60));
    doc->SetModifiedFlag(TRUE);
    QFile shelfFile(shelf);
    ASSERT_TRUE(shelfFile.open(QIODevice::ReadOnly));
    const QByteArray shelfBytes = shelfFile.readAll();
    shelfFile.close();

    int ended = -1;
    zvfw::SetFatalEnd([&](int code) { ended = code; });
    FailSelectAllWith(std::bad_alloc());
    boxes.clear();
    Command(ID_EDIT_SELECT_ALL);
    EXPECT_EQ(ended, EXIT_FAILURE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("2 modified"), std::string::npos) << boxes[0];
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(zvfw::RecoveryFolder()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2);
    // The file the label came from is not touched by the recovery copy.
    ASSERT_TRUE(shelfFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(shelfFile.readAll(), shelfBytes);
    zvfw::SetCommandFault(nullptr);
    Exit();
    app.reset();

    boxes.clear();
    answer = IDYES;
    ASSERT_TRUE(Start());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("2 document(s) were recovered"), std::string::npos) << boxes[0];
    std::vector<int> counts;
    for (CZvDoc* label : Labels()) {
        if (!label->IsModified())
            continue;                                // the new label of the start
        EXPECT_TRUE(label->GetPathName().IsEmpty()); // saving asks for a name
        counts.push_back(int(label->GetObjects().GetCount()));
        if (counts.size() == 1)
            EXPECT_EQ(std::string(label->GetTitle()), "shelf.lbl");
    }
    EXPECT_EQ(counts, (std::vector<int>{2, 2}));
    EXPECT_TRUE(std::filesystem::is_empty(zvfw::RecoveryFolder()));

    // Declined, the files are gone too and the next start asks nothing.
    answer = IDNO; // the recovered labels are not saved on the way out
    Exit();
    app.reset();
    boxes.clear();
    answer = IDNO;
    ASSERT_TRUE(Start());
    EXPECT_TRUE(boxes.empty());
}

} // namespace
