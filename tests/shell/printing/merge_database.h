// A small .zvdb for merge printing tests, made and shown through the
// database document in a unit of its own (the data layer's headers and the
// label document's cannot share one).
#pragma once

#include <memory>
#include <string>
#include <vector>

class CDBMergeList;
class CDocument;
class ILabelDatabaseService;

// Creates path with the table "Items" (Name text, Qty long) of rows records
// "item k" / k*100 (k from 1) and the table "Other" (Code text, one record).
bool CreateMergeDatabase(const std::string& path, int rows);
// Adds a query (its text selects from the tables above) to the file.
bool AddMergeQuery(const std::string& path, const std::string& name, const std::string& sql);
// A database window's document: its open table or query, current record,
// record count and number of marked records.
std::string ShownSourceName(CDocument* database);
long ShownCurrentRecord(CDocument* database);
long ShownRecordCount(CDocument* database);
long ShownMarkCount(CDocument* database);
// The open database documents (database windows).
int OpenDatabaseCount();
// Compacts the database window's file (its compaction command's work).
bool CompactShownDatabase(CDocument* database);
// Gives the file a password.
bool SetMergeDatabasePassword(const std::string& path, const std::string& password);
// Answers the database password prompt with the answers in turn, then
// Cancel; asked counts the prompts.
void AnswerDatabasePassword(std::vector<std::string> answers, int& asked);
// Drops a table from the file (no window may have it open).
bool DropMergeTable(const std::string& path, const std::string& table);
// The source of the file's table with every field listed.
bool BuildMergeSource(CDBMergeList& source, const std::string& path, const std::string& table);
// The database side the program installs for label documents.
std::unique_ptr<ILabelDatabaseService> NewMergeService();

// The file opened in a database document that shows Items with the given
// rows (0-based) marked and current; merge links bound to it print marked
// and current ranges from it.
class ShownDatabase {
public:
    ShownDatabase(const std::string& path, const std::vector<long>& marked, long current);
    ~ShownDatabase();
    bool IsOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
