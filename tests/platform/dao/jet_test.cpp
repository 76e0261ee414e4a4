#include "daotestutil.h"

#include "platform/dao/jetimport.h"

namespace {

// The shared test data: beside the repository, or in a folder above a work tree.
std::string JetDir() {
    namespace fs = std::filesystem;
    if (fs::exists(fs::path(ZV_SHARED_DATA_DIR) / "jet"))
        return std::string(ZV_SHARED_DATA_DIR) + "/jet/";
    for (fs::path p = ZV_TEST_SOURCE_DIR; p.has_parent_path() && p != p.parent_path();
         p = p.parent_path())
        if (fs::exists(p / "shared" / "data" / "jet"))
            return (p / "shared" / "data" / "jet").string() + "/";
    return std::string(ZV_SHARED_DATA_DIR) + "/jet/";
}
const std::string kJet = JetDir();

std::string Compare(const std::string& mdb, const std::string& converted) {
    return RunShell("python3 '" + std::string(ZV_TEST_SOURCE_DIR) + "/compare_jet.py' '" + mdb +
                    "' '" + converted + "' 2>&1");
}

TEST(JetImport, EachFixtureConvertsToWhatMdbtoolsPrints) {
    for (const char* name :
         {"V1997-test.mdb", "V2000-test.mdb", "V2000-numeric.mdb", "V2000-empty.mdb"}) {
        TempDir dir;
        std::string out = dir.File("converted.zvdb");
        DaoConvertJetDatabase((kJet + name).c_str(), out.c_str());
        EXPECT_EQ(Compare(kJet + name, out), "OK\n") << name;
        // The result opens as a database of this layer and passes the integrity check.
        CDaoDatabase db;
        db.Open(out.c_str());
        EXPECT_EQ(RunShell("sqlite3 '" + out + "' 'PRAGMA integrity_check'"), "ok\n");
    }
}

TEST(JetImport, PasswordProtectedFileConvertsOnlyWithItsPassword) {
    std::string mdb = kJet + "password-V2000_with-password.mdb";
    EXPECT_EQ(DaoJetPassword(mdb.c_str()), "password");
    EXPECT_EQ(DaoJetPassword((kJet + "V2000-test.mdb").c_str()), "");
    TempDir dir;
    std::string out = dir.File("pw.zvdb");
    for (const char* wrong : {"", ";PWD=Password", ";PWD=passwor"})
        EXPECT_EQ(DaoErrorOf([&] { DaoConvertJetDatabase(mdb.c_str(), out.c_str(), wrong); }),
                  daoerr::InvalidPassword)
            << wrong;
    EXPECT_FALSE(std::filesystem::exists(out));
    DaoConvertJetDatabase(mdb.c_str(), out.c_str(), ";PWD=password");
    EXPECT_EQ(Compare(mdb, out), "OK\n");
    // The converted file keeps the password.
    CDaoDatabase db;
    EXPECT_EQ(DaoErrorOf([&] { db.Open(out.c_str()); }), daoerr::InvalidPassword);
    db.Open(out.c_str(), FALSE, TRUE, ";PWD=password");
    // Converting again onto an existing file is refused.
    EXPECT_EQ(DaoErrorOf([&] { DaoConvertJetDatabase(mdb.c_str(), out.c_str(), ";PWD=password"); }),
              daoerr::DatabaseExists);
}

TEST(JetImport, MalformedInputIsRefused) {
    TempDir dir;
    std::string junk = dir.File("junk.mdb");
    FILE* f = fopen(junk.c_str(), "wb");
    std::string bytes(4096, '\0');
    bytes.replace(4, 15, "Standard Jet DB");
    bytes[1] = 1;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    EXPECT_NE(DaoErrorOf([&] { DaoConvertJetDatabase(junk.c_str(), dir.File("j.zvdb").c_str()); }),
              0);
    std::string text = dir.File("text.mdb");
    f = fopen(text.c_str(), "wb");
    fputs("hello", f);
    fclose(f);
    EXPECT_EQ(DaoErrorOf([&] { DaoConvertJetDatabase(text.c_str(), dir.File("t.zvdb").c_str()); }),
              daoerr::CannotOpen);
    EXPECT_EQ(DaoJetConvertedPath("/a/b/Data.mdb"), "/a/b/Data.zvdb");
}

} // namespace
