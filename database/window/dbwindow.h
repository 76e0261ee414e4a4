// What the editor's start-up needs of the database window: the document
// template that opens database files (.zvdb) in database windows. Kept free
// of the database side's headers, so the shell's own message names do not
// meet them.
#pragma once

class CDocTemplate;
class CDocument;
class CString;

// The database document template (resource 17000): a database document in a
// database frame whose first view is the table tree. The caller hands it to
// the document manager, which owns it. imageHook, when given, is told to show
// the database toolbar image whenever a database window is activated.
CDocTemplate* DBCreateDocTemplate(void (*imageHook)(unsigned imageId) = nullptr);

// New database (and new database from an import): asks for the new file's
// name, proposing "Database<n>.zvdb" with the first free number in folder,
// creates the database there and opens it in a new window of tmpl (the
// template DBCreateDocTemplate made). With importAfter the window's import
// command runs at once. Null when the user cancelled or creation failed
// (the failure has been reported).
CDocument* DBCreateNewDatabase(CDocTemplate* tmpl, const CString& folder, bool makeVisible,
                               bool importAfter);

// Lets a label opened in the editor show its database in a database window
// (the merge link's DBWindowFinder); DBCreateDocTemplate installs it.
void DBInstallWindowFinder();
