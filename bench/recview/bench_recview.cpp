// The record view over a 100 000-row table: the time from opening the
// database file to the first painted page of the grid, then the frames per
// second while the grid is paged from the first record to the last, each page
// painted (the rows it shows read from the table, the row headers drawn).
// Compared with nothing (goal: none set).
//
//   QT_QPA_PLATFORM=offscreen build/bench/bin/bench_recview
#include "database/document/dbdocument.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "platform/dao/dao.h"
#include "platform/framework/doctemplate.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Builds a throwaway database, then drives the document, record view and grid by hand, without an
// application frame. MakeDatabase has to finish before the document opens the file, and the
// document must hold its table before the view is created on it. Paint then renders view and grid
// into memory images, so nothing depends on a real screen. Teardown runs in reverse: view,
// document, folder.
constexpr long kRows = 100000;
// Without the variable the limit is -1, which the frame count, rising from 0, never equals, so
// paging runs to the end.
const long kPagesLimit =
    std::getenv("ZV_BENCH_PAGES") ? std::atol(std::getenv("ZV_BENCH_PAGES")) : -1;
using Clock = std::chrono::steady_clock;

std::string MakeDatabase(const std::string& folder) {
    std::string path = folder + "/rows.zvdb";
    {
        CDaoWorkspace ws;
        CDaoDatabase db(&ws);
        db.Create(path.c_str());
        CDaoTableDef td(&db);
        td.Create("Items");
        td.CreateField("Name", dbText, 50);
        td.CreateField("Qty", dbLong, 4);
        td.CreateField("Price", dbCurrency, 8);
        td.CreateField("Stamp", dbDate, 8);
        td.CreateField("Note", dbText, 100);
        td.Append();
        db.Close();
    }
    sqlite3* s = nullptr;
    if (sqlite3_open(path.c_str(), &s) != SQLITE_OK)
        std::abort();
    // The recursive query yields x from 0 to kRows - 1 (0 to 99999), and one INSERT stores all
    // rows in a single transaction.
    std::string sql = "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<" +
                      std::to_string(kRows - 1) +
                      ") INSERT INTO Items(Name, Qty, Price, Stamp, Note) SELECT 'Name '||x, x, "
                      "x*10000, 45000.0+x, 'A note on record '||x FROM c;";
    if (sqlite3_exec(s, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_close(s);
    return path;
}

// The view's widget must be a scroll area. The image is allocated again only when the viewport
// size changes, so later frames reuse it.
void Paint(CView* view, QImage& image) {
    auto* area = qobject_cast<QAbstractScrollArea*>(view->GetWidget());
    QSize size = area->viewport()->size();
    if (image.size() != size)
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    view->RenderToImage(image, CRect(0, 0, size.width(), size.height()));
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvbenchrec-XXXXXX").string();
    std::string folder = mkdtemp(tmpl.data());
    std::string path = MakeDatabase(folder);

    CDBRecordView::Register();
    QImage strip, grid;
    // The clock starts after the table is filled, so building it is not counted.
    auto t0 = Clock::now();
    CDBDocument doc;
    // The document lives on the stack and must not delete itself.
    doc.m_bAutoDelete = FALSE;
    if (!doc.OnOpenDocument(path.c_str()) || !doc.OpenTable("Items"))
        std::abort();
    auto* view = new CDBRecordView;
    CCreateContext context;
    context.m_pCurrentDoc = &doc;
    if (!view->Create(nullptr, 1, &context))
        std::abort();
    view->GetWidget()->resize(1000, 700);
    view->GetWidget()->show();
    // Lets the pending show and resize events run before the records are loaded and painted.
    QCoreApplication::processEvents();
    view->ReloadRecords();
    CDBListCtrl* list = view->GetListCtrl();
    Paint(view, strip);
    Paint(list, grid);
    double firstPage = std::chrono::duration<double>(Clock::now() - t0).count();

    long frames = 0;
    auto t1 = Clock::now();
    // Stops at the last possible top row or at the page limit, whichever comes first.
    while (list->GetTopRow() < list->GetLastTopRow() && frames != kPagesLimit) {
        list->OnVScroll(SB_PAGEDOWN, 0);
        // Delivers what the scroll has posted, so that its effects fall within this frame's time.
        QCoreApplication::sendPostedEvents();
        Paint(list, grid);
        Paint(view, strip);
        ++frames;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - t1).count();
    std::printf("rows %ld, rows per page %d, pages %ld\n", kRows, list->GetRowsPerPage(), frames);
    std::printf("time to the first painted page: %.1f ms\n", firstPage * 1000);
    std::printf("paging top to bottom: %.2f s, %.0f frames per second\n", seconds,
                frames / seconds);
    view->DestroyWindow();
    doc.OnCloseDocument();
    std::filesystem::remove_all(folder);
    return 0;
}
