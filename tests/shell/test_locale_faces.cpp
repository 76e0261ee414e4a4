// A label names its faces so that it opens with the same faces under every
// language: the editor saves a label under one locale, with the faces picked
// from the font list as the user sees it there (a Japanese face under its
// Japanese name), and opens it under the others. Each step runs in a process of
// its own, since fontconfig reads the locale once per process.
#include "editor_fixture.h"

#include "document/label/zvdoc.h"
#include "platform/framework/textconv.h"
#include "platform/gdi/fonts/fontcatalog.h"
#include "platform/gdi/fonts/fontinstance.h"
#include "shell/zvview.h"
#include "text/fontobj.h"
#include "text/textobj.h"
#include "text/zvstring.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// English names of the families the label uses (whatever they are listed as),
// with a text each; the last names its face in English, as the defaults and
// labels made elsewhere do.
const struct {
    const char* family;
    const char* text;
    bool fromTheList;
} kTexts[] = {{"IPAGothic", "ラベル 42", true},
              {"IPAMincho", "テープ", true},
              {"DejaVu Sans", "Tape 42", true},
              {"DejaVu Serif", "Label", true},
              {"IPAGothic", "住所", false}};

// The face as the font list shows it (the first listed name of the family) in
// this process's locale, with the records the font dialog fills from it.
bool PickFromTheList(const char* english, FONTREC& rec) {
    const zvfont::FontFamily* fam = zvfont::FontCatalog::Instance().FindFamily(english);
    if (!fam)
        return false;
    struct Pick {
        CString listed;
        ENUMLOGFONTEX elf{};
        bool found = false;
    } pick;
    pick.listed = fam->names.front();
    zvfont::EnumFonts(
        nullptr, DEFAULT_CHARSET, false,
        [](const ENUMLOGFONTEX* elf, const NEWTEXTMETRICEX*, DWORD, LPARAM data) {
            auto* p = reinterpret_cast<Pick*>(data);
            if (p->listed == elf->elfLogFont.lfFaceName) {
                p->elf = *elf;
                p->found = true;
                return 0;
            }
            return 1;
        },
        LPARAM(&pick));
    if (!pick.found)
        return false;
    rec = FONTREC{};
    CopyFontFace(rec, reinterpret_cast<const ENUMLOGFONT&>(pick.elf));
    rec.Point = 240;
    rec.lf.lfHeight = -240;
    return true;
}

// Each text's stored face, full name, style and weight, and the face and font file it is
// drawn with.
std::string Describe(CZvDoc& doc) {
    std::ostringstream out;
    for (POSITION p = doc.GetObjects().GetHeadPosition(); p;) {
        auto* text = dynamic_cast<CTextObj*>(doc.GetObjects().GetNext(p));
        if (!text)
            continue;
        for (POSITION r = text->m_runs.GetHeadPosition(); r;) {
            auto* run = static_cast<CZvString*>(text->m_runs.GetNext(r));
            LOGFONT lf = run->m_font.lf;
            const auto font = zvfont::FontInstance::Get(lf);
            const zvfont::FontFamily* used =
                zvfont::FontCatalog::Instance().FindFamily(font->FaceName());
            out << zvfont::CodePageToUtf8(run->m_font.lf.lfFaceName) << " | "
                << zvfont::CodePageToUtf8(run->m_font.fullName) << " | "
                << zvfont::CodePageToUtf8(run->m_font.styleName) << " w" << lf.lfWeight << " -> "
                << zvfont::CodePageToUtf8(font->FaceName()) << " "
                << (used ? std::filesystem::canonical(
                               zvfont::FontCatalog::NearestStyle(*used, lf.lfWeight, lf.lfItalic)
                                   .file)
                               .string()
                         : std::string("?"))
                << "\n";
        }
    }
    return out.str();
}

std::string ReadFile(const QString& path) {
    std::ifstream in(path.toStdString());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// One step in a process of the locale the parent chose: "save" makes and saves
// the label, "open" opens it and writes what its texts are drawn with.
TEST_F(EditorTest, LocaleFacesStep) {
    const char* step = std::getenv("ZV_LOCALE_FACES_STEP");
    if (!step)
        GTEST_SKIP() << "run by LabelSavedUnderOneLocaleOpensWithTheSameFaces";
    const QString file = qEnvironmentVariable("ZV_LOCALE_FACES_FILE");
    const QString out = qEnvironmentVariable("ZV_LOCALE_FACES_OUT");
    RegisterPrinter();
    if (std::strcmp(step, "save") == 0) {
        ASSERT_TRUE(Start());
        CZvDoc* doc = ActiveDoc();
        ASSERT_NE(doc, nullptr);
        int y = 36;
        for (const auto& t : kTexts) {
            FONTREC rec{};
            if (t.fromTheList) {
                ASSERT_TRUE(PickFromTheList(t.family, rec)) << t.family;
            } else {
                std::strncpy(rec.lf.lfFaceName, t.family, LF_FACESIZE - 1);
                std::strncpy(rec.styleName, "Regular", LF_FACESIZE - 1);
                rec.lf.lfCharSet = SHIFTJIS_CHARSET;
                rec.lf.lfWeight = FW_NORMAL;
                rec.Point = 240;
                rec.lf.lfHeight = -240;
            }
            CFontObj::GetFontPanel()->SetFont(rec);
            auto* text = new CTextObj(CRect(36, y, 1000, y + 200));
            text->SetText(zvfont::Utf8ToCodePage(t.text), 0);
            doc->AddObject(text, FALSE, nullptr);
            y += 220;
        }
        ASSERT_TRUE(doc->OnSaveDocument(zvfw::FromLocalPath(file.toStdString())));
        doc->SetModifiedFlag(FALSE);
        std::ofstream(out.toStdString()) << Describe(*doc);
    } else {
        ASSERT_TRUE(Start({file.toStdString()}));
        CZvDoc* doc = ActiveDoc();
        ASSERT_NE(doc, nullptr);
        std::ofstream(out.toStdString()) << Describe(*doc);
    }
    Exit();
}

TEST(LocaleFaces, LabelSavedUnderOneLocaleOpensWithTheSameFaces) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString self = QFile::symLinkTarget("/proc/self/exe");
    auto run = [&](const char* step, const char* lang, const QString& file, const QString& out) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"LANGUAGE", "FC_LANG", "LC_CTYPE", "LC_MESSAGES"})
            env.remove(v);
        env.insert("ZV_TEST_LOCALE_FONTS", "1"); // fontconfig's language from the locale
        env.insert("LANG", lang);
        env.insert("LC_ALL", lang);
        env.insert("ZV_LOCALE_FACES_STEP", step);
        env.insert("ZV_LOCALE_FACES_FILE", file);
        env.insert("ZV_LOCALE_FACES_OUT", out);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(self, {"--gtest_filter=EditorTest.LocaleFacesStep"});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << step << " " << lang << "\n" << p.readAll().toStdString();
        return ReadFile(out);
    };
    const struct {
        const char* savedUnder;
        std::vector<const char*> openedUnder;
    } cases[] = {{"ja_JP.UTF-8", {"C.UTF-8", "de_DE.UTF-8"}}, {"C.UTF-8", {"ja_JP.UTF-8"}}};
    std::string first; // what the first opened label is drawn with
    for (const auto& c : cases) {
        const char* savedUnder = c.savedUnder;
        SCOPED_TRACE(savedUnder);
        const QString label = dir.filePath(QString("label-%1.lbl").arg(savedUnder));
        const std::string saved =
            run("save", savedUnder, label, dir.filePath(QString("saved-%1.txt").arg(savedUnder)));
        // Japanese faces carry their Japanese names, the others their English ones,
        // as the font list shows them under either locale.
        EXPECT_NE(saved.find("IPAゴシック | IPAゴシック | Regular w400 -> IPAゴシック "
                             "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"),
                  std::string::npos)
            << saved;
        EXPECT_NE(saved.find("DejaVu Sans | DejaVu Sans | Book w400 -> DejaVu Sans "
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                  std::string::npos)
            << saved;
        for (const char* openedUnder : c.openedUnder) {
            const std::string opened =
                run("open", openedUnder, label,
                    dir.filePath(QString("opened-%1-%2.txt").arg(savedUnder, openedUnder)));
            ASSERT_NE(opened, "");
            if (first.empty()) {
                first = opened;
                // The face named in English keeps its name and is the same face.
                EXPECT_NE(first.find("IPAGothic | IPAゴシック | Regular w400 -> IPAGothic "
                                     "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"),
                          std::string::npos)
                    << first;
            }
            EXPECT_EQ(opened, first)
                << "saved under " << savedUnder << ", opened under " << openedUnder;
        }
    }
}
