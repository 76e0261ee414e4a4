// Pictures merged from a database field: an image object linked to a long binary field
// takes each record's picture (BMP, JPEG or PNG file images), is emptied by a record
// without one, and refuses damaged ones.
#include "database/document/dbmergelink.h"

#include "dbdoc_fixture.h"
#include "document/objects/dbmerge.h"
#include "document/objects/obj_seams.h"
#include "graphics/picture/image_import.h"
#include "graphics/picture/image_obj.h"
#include "platform/core/paths.h"
#include "tests/graphics/picture/picture_test_util.h"

namespace {

// The label document's merge link as objects reach it, bytes included.
class PictureMergeLink : public IObjMergeLink {
public:
    explicit PictureMergeLink(CDBMerge* merge) : m_merge(merge) {}
    int GetFieldIndex(const CDBMergeField* f) const override {
        return int(m_merge->FieldIndexOf(f)) - 1;
    }
    CDBMergeField* GetFieldAt(int index) const override {
        return index >= 0 ? m_merge->FieldFromIndex(DWORD(index) + 1) : nullptr;
    }
    void GetFieldText(CString& out, const CDBMergeField* f) const override {
        out.Empty();
        if (ILabelDatabaseService* s = GetLabelDatabaseService())
            s->GetFieldText(*m_merge, f, out);
    }
    void GetFieldName(CString& out, const CDBMergeField* f) const override {
        out = f ? f->m_strName : CString();
    }
    bool GetFieldBytes(std::vector<BYTE>& out, const CDBMergeField* f) const override {
        ILabelDatabaseService* s = GetLabelDatabaseService();
        return s && s->GetFieldBytes(*m_merge, f, out);
    }

private:
    CDBMerge* m_merge;
};

std::string PictureFixture(const char* name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/pictures/" + name;
}

} // namespace

class DBMergePictureTest : public DBDocFixture {
protected:
    void SetUp() override {
        DBDocFixture::SetUp();
        SetProgramFolder(ZV_BIN_DIR);
        CImageImporter::SetMessageSink([this](UINT id, bool modal) {
            pictureMessages.push_back(id);
            modalMessages += modal;
        });
        CImageObj::s_bShowFieldNames = FALSE;
        file = Path("pictures.zvdb");
        CDaoDatabase db;
        db.Create(file.c_str());
        CDaoTableDef td(&db);
        td.Create("Photos");
        td.CreateField("Name", dbText, 20);
        td.CreateField("Picture", dbLongBinary, 0);
        td.Append();
        CDaoRecordset rs;
        rs.m_pDatabase = &db;
        rs.Open(dbOpenDynaset, "Photos");
        for (const Row& r : rows) {
            rs.AddNew();
            rs.SetFieldValue("Name", r.name);
            if (r.file)
                rs.SetFieldValue("Picture",
                                 COleVariant::Bytes(pictest::ReadBytes(PictureFixture(r.file))));
            else if (r.junk)
                rs.SetFieldValue(
                    "Picture", COleVariant::Bytes(std::vector<BYTE>{0xFF, 0xD8, 0xFF, 0xE0, 1, 2}));
            rs.Update();
        }
        rs.Close();
        db.Close();
        SetLabelDatabaseService(&service);
    }
    void TearDown() override {
        SetLabelDatabaseService(nullptr);
        CImageImporter::SetMessageSink(nullptr);
        DBDocFixture::TearDown();
    }

    struct Row {
        const char* name;
        const char* file;      // the field's picture; null: none
        const char* reference; // its pixels as an independent decoder gives them
        bool junk;             // a damaged JPEG instead
    };
    static constexpr Row rows[] = {
        {"bitmap", "d24.bmp", "ref_d24.png", false},
        {"photo", "imp.jpg", "imp_ref_jpg.png", false},
        {"empty", nullptr, nullptr, false},
        {"drawing", "imp.png", "imp_ref_png.png", false},
        {"damaged", nullptr, nullptr, true},
        // OLE Object fields (tests/graphics/picture/fixtures/make_ole_fields.py): three
        // records with a Paint picture inside, one with a document, one whose bitmap
        // claims more bytes than the field holds.
        {"ole bitmap", "ole_bitmap.bin", "ref_d24.png", false},
        {"ole document", "ole_document.bin", nullptr, false},
        {"ole at last byte", "ole_last_byte.bin", "ref_d24.png", false},
        {"ole truncated", "ole_truncated.bin", nullptr, false},
        {"ole bitmap again", "ole_bitmap.bin", "ref_d24.png", false},
    };
    std::string file;
    CDBMergeService service;
    std::vector<UINT> pictureMessages;
    int modalMessages = 0;
};

TEST_F(DBMergePictureTest, EachRecordsPictureComesFromTheField) {
    CDBMerge merge;
    ASSERT_TRUE(service.LinkSource(merge, file.c_str(), "Photos"));
    CDBMergeField* field = service.FindOrAddField(merge, "Picture");
    ASSERT_NE(field, nullptr);
    PictureMergeLink link(&merge);
    CImageObj obj(CRect(0, 0, 0, 0), 0);
    obj.m_pMergeField = field;
    for (long record = 0; record < long(std::size(rows)); ++record) {
        const Row& r = rows[record];
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(service.MoveToRecord(merge, record));
        obj.Merge(&link, FALSE);
        EXPECT_EQ(obj.m_strSource, "Picture");
        if (!r.reference) {
            // No picture, or one that cannot be read: the object is empty.
            EXPECT_EQ(obj.GetPictureData(), nullptr);
            continue;
        }
        ASSERT_NE(obj.GetPictureData(), nullptr);
        const QImage ref(QString::fromStdString(PictureFixture(r.reference)));
        ASSERT_FALSE(ref.isNull());
        EXPECT_EQ(obj.m_nPictureWidth, ref.width());
        EXPECT_EQ(obj.m_nPictureHeight, ref.height());
        EXPECT_EQ(pictest::CountDiff(pictest::Decode(obj.GetPictureData()), ref, 1), 0);
    }
    // A merge runs over many records: a damaged picture is logged, never a modal box.
    EXPECT_EQ(modalMessages, 0);
    service.Disconnect(merge);
}
