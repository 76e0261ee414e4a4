// Label jobs on a CUPS server of the test's own: a job is named after its document (the
// queue's job name and the PDF's title), and the virtual label printer on a queue sends
// the tape's size as the job's paper.
#include "shell/printing/print_command.h"

#include "document/label/label_services.h"
#include "platform/print/cups_printers.h"
#include "tests/platform/print/cups_server.h"
#include "tests/support/printer_fixture.h"

#include <QFileInfo>
#include <QProcess>

#include <QRegularExpression>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

std::string Fixture(const std::string& name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/" + name;
}

class PrintCupsTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        const QString why = m_server.Start();
        if (!why.isEmpty())
            GTEST_SKIP() << "no CUPS server of the test's own: " << why.toStdString();
        // The server's programs reach its output folder through the test's temporary
        // folders.
        for (QString dir = m_server.Folder(); dir.startsWith(QDir::tempPath() + "/");
             dir = QFileInfo(dir).path())
            ::chmod(dir.toLocal8Bit().constData(), 0755);
        Spooler::Instance().AddSource(MakeCupsPrinterSource());
        InstallLabelDocumentServices();
        // A queue without a driver.
        ASSERT_EQ(m_server.Admin({"-p", "raw", "-E", "-v", "file:" + m_server.Output("raw")}), "");
        ASSERT_TRUE(RegisterVirtualLabelPrinter("ZV Queue", "ZV Driver", "QUEUE:raw", "zvpcf.dll",
                                                kDefaultRegistryKey, true));
        Spooler::Instance().Refresh();
    }
    void TearDown() override {
        RemoveLabelDocumentServices();
        PrinterTest::TearDown();
    }

    struct Job {
        int id = 0;
        std::string title, media;
    };
    // The last job of the queue: its name and the paper it asked for.
    static Job LastJob(const char* queue) {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
        if (n <= 0)
            return {};
        int id = 0;
        std::string title;
        for (int i = 0; i < n; ++i)
            if (jobs[i].id > id) {
                id = jobs[i].id;
                title = jobs[i].title ? jobs[i].title : "";
            }
        cupsFreeJobs(n, jobs);
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         "/jobs/%d", id);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        std::string media;
        if (ipp_t* answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/")) {
            if (ipp_attribute_t* a = ippFindAttribute(answer, "media", IPP_TAG_ZERO))
                if (const char* v = ippGetString(a, 0, nullptr))
                    media = v;
            ippDelete(answer);
        }
        return Job{id, title, media};
    }

    CupsServer m_server;
};

TEST_F(PrintCupsTest, JobsAreNamedAfterTheLabelAndCarryTheTapeSize) {
    for (const char* file : {"shapes.lbl", "auto2800.lbl"}) {
        SCOPED_TRACE(file);
        const PrintCommandResult r = PrintLabelFileCommand(Fixture(file), "ZV Queue");
        ASSERT_EQ(r.exitStatus, 0) << r.message;
        ASSERT_TRUE(m_server.WaitIdle("raw"));
        const Job job = LastJob("raw");
        const std::string& media = job.media;
        EXPECT_EQ(job.title, file);
        // The PDF the queue received (kept in its spool): titled after the label, one page
        // of the tape's size.
        QProcess info;
        info.start(
            "pdfinfo",
            {QString("%1/spool/d%2-001").arg(m_server.Folder()).arg(job.id, 5, 10, QChar('0'))});
        ASSERT_TRUE(info.waitForFinished(20000));
        const QString text = QString::fromLatin1(info.readAllStandardOutput());
        EXPECT_TRUE(text.contains(
            QRegularExpression(QString("Title:\\s+%1\\n").arg(QRegularExpression::escape(file)))))
            << text.toStdString();
        const QRegularExpressionMatch size =
            QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(text);
        ASSERT_TRUE(size.hasMatch()) << text.toStdString();
        const double w = size.captured(1).toDouble() * 2540 / 72,
                     h = size.captured(2).toDouble() * 2540 / 72;
        // The job asks for a custom paper of the page's size (hundredths of a millimetre).
        ASSERT_EQ(media.rfind("custom_", 0), 0u) << media;
        pwg_media_t* pwg = pwgMediaForPWG(media.c_str());
        ASSERT_NE(pwg, nullptr) << media;
        EXPECT_NEAR(pwg->width, w, 30) << media;
        EXPECT_NEAR(pwg->length, h, 30) << media;
    }
}

} // namespace
