/*
 * Lets the user design the fields of a table and hands the result to the database. The design
 * dialog edits a model owned by its caller and keeps list row i in step with model element i, so
 * its handlers change both, then refresh the OK button and the current row. A second dialog takes
 * the name and type of one field and asks the design dialog whether the name is taken. The two
 * functions at the end run the design: a new table is created from the model, while an open one is
 * edited as a copy and applied after OK.
 */
#include "database/window/dbtabledesign.h"

#include "database/document/dbdocument.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbfieldtypes.h"
#include "database/engine/dbstring.h"
#include "database/engine/dbstructinfo.h"
#include "database/window/dbimportdlg.h"
#include "database/window/dbtreeview.h"
#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/msgbox.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

// The type name is looked up by one packed key: the field type in the low word, the low 16
// attribute bits in the high word. The WORD cast keeps a negative type from spilling its sign into
// the attributes.
CString TypeText(const CDaoFieldInfo& info, BOOL second) {
    return DBFieldTypeName(DWORD(WORD(info.m_nType)) | (DWORD(info.m_lAttributes & 0xFFFF) << 16),
                           second);
}

// Steps by character, not by byte: the second byte of a double-byte character can have the same
// code as '[' or ']', and must not make a valid name fail.
BOOL HasForbiddenChar(const CString& name) {
    for (const char* p = name.c_str(); *p; p += DbcsCharLength(p))
        if (DbcsCharLength(p) == 1 && std::strchr("![]`.", *p))
            return TRUE;
    return FALSE;
}

// A match counts only when it starts at position 0 and also sets end, so a name that merely
// contains the other is not the same.
BOOL SameWholeName(const CString& a, const CString& b) {
    int consumed = 0, position = -1, end = 0;
    return CompareNames(a.c_str(), b.c_str(), 0, &consumed, &position, &end) && position == 0 &&
           end;
}

} // namespace

// ---- the model ----

void InitFieldInfoForType(CDaoFieldInfo& info, BOOL autoIncrement) {
    // m_nType must be set before the call, as it picks the defaults; the name is left alone. An
    // AutoNumber dbLong, for example, gets size 4 and the attributes dbAutoIncrField | 0x21. A
    // type not listed keeps size 0.
    info.m_nOrdinalPosition = 0;
    info.m_bRequired = FALSE;
    info.m_lCollatingOrder = 0;
    info.m_lAttributes = autoIncrement ? dbAutoIncrField : 0;
    info.m_lSize = 0;
    info.m_bAllowZeroLength = FALSE;
    switch (info.m_nType) {
    case dbBoolean:
    case dbByte:
        info.m_lSize = 1;
        break;
    case dbInteger:
        info.m_lSize = 2;
        break;
    case dbLong:
    case dbSingle:
        info.m_lSize = 4;
        break;
    case dbCurrency:
    case dbDouble:
    case dbDate:
        info.m_lSize = 8;
        break;
    case dbGUID:
        info.m_lSize = 16;
        break;
    case dbText:
        info.m_lSize = 255;
        info.m_lAttributes |= 0x22;
        info.m_bAllowZeroLength = TRUE;
        return;
    case dbMemo:
        info.m_lSize = 64000;
        info.m_lAttributes |= 0x22;
        info.m_bAllowZeroLength = TRUE;
        return;
    default:
        return;
    }
    // Reached only by the cases that break; text and memo have returned with 0x22, so no field
    // gets both values.
    info.m_lAttributes |= 0x21;
}

// storedName keeps the name the field has in the table while info.m_strName may be edited;
// applying the design finds the old values through it. After FALSE the model may hold only part of
// the fields.
BOOL CDBTableModel::Load(CDaoDatabase* database, const CString& table) {
    fields.clear();
    try {
        CDaoTableDef def(database);
        def.Open(table);
        for (short i = 0, n = def.GetFieldCount(); i < n; ++i) {
            DBDesignField f;
            def.GetFieldInfo(i, f.info, AFX_DAO_ALL_INFO);
            f.storedName = f.info.m_strName;
            f.stored = TRUE;
            fields.push_back(f);
        }
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}

// Inserts before position and overwrites nothing; a position outside the list appends. The origin
// members of the new field keep their defaults, since it has no column in the table yet.
void CDBTableModel::ReplaceField(int position, const CDaoFieldInfo& info) {
    DBDesignField f;
    f.info = info;
    if (position < 0 || position > int(fields.size()))
        position = int(fields.size());
    fields.insert(fields.begin() + position, f);
}

// With the type unchanged only the name is replaced, so a text field of size 50 stays at 50. A new
// type replaces the whole info, but stored and storedName lie outside it and survive, which lets
// the old values be converted later.
void CDBTableModel::SetFieldInfo(int position, const CString& name, short type) {
    if (position < 0 || position >= int(fields.size()))
        return;
    CDaoFieldInfo& info = fields[size_t(position)].info;
    if (info.m_nType != type) {
        // A new type starts from its own defaults.
        CDaoFieldInfo fresh;
        fresh.m_strName = name;
        fresh.m_nType = type;
        InitFieldInfoForType(fresh, FALSE);
        info = fresh;
    }
    info.m_strName = name;
}

void CDBTableModel::RemoveField(int position) {
    if (position >= 0 && position < int(fields.size()))
        fields.erase(fields.begin() + position);
}

// Exchanges two fields, which equals a move only for neighbours; moving 0 to 2 this way would also
// bring field 2 to the front.
void CDBTableModel::MoveField(int from, int to) {
    if (from < 0 || to < 0 || from >= int(fields.size()) || to >= int(fields.size()))
        return;
    std::swap(fields[size_t(from)], fields[size_t(to)]);
}

// Compares index by index, so a changed order is a difference. The stored flag tells an original
// field from one deleted and added again with the same name and type, whose values would not be
// carried over.
BOOL CDBTableModel::IsSameFields(const CDBTableModel& other) const {
    if (fields.size() != other.fields.size())
        return FALSE;
    for (size_t i = 0; i < fields.size(); ++i) {
        const DBDesignField& a = fields[i];
        const DBDesignField& b = other.fields[i];
        if (a.stored != b.stored || a.storedName != b.storedName ||
            a.info.m_strName != b.info.m_strName || a.info.m_nType != b.info.m_nType)
            return FALSE;
    }
    return TRUE;
}

// ---- the field definition dialog ----

BEGIN_MESSAGE_MAP(CDBFieldDefDlg, CDialog)
ON_CONTROL(CBN_SELCHANGE, IDC_DB_FIELD_TYPE, &CDBFieldDefDlg::OnTypeChanged)
ON_EN_CHANGE(IDC_DB_FIELD_NAME, &CDBFieldDefDlg::OnNameChanged)
END_MESSAGE_MAP()

CDBFieldDefDlg::CDBFieldDefDlg(CDBTableDesignDlg* owner)
    : CDialog(IDD_DB_FIELD_DEF, owner), m_pOwner(owner) {}

BOOL CDBFieldDefDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_strCaption.IsEmpty())
        SetWindowText(m_strCaption);
    auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DB_FIELD_TYPE));
    if (combo) {
        combo->clear();
        const DBFieldTypeRow* rows = DBFieldTypeTable();
        for (int i = 0; i < DB_FIELD_TYPE_ROWS; ++i) {
            // AutoNumber is not offered for adding or editing; other types need a rule flag in
            // common with the mask the caller set before DoModal.
            if (rows[i].nameId == IDS_DBTYPE_AUTONUMBER || !(rows[i].ruleFlags & m_nTypeMask))
                continue;
            CDaoFieldInfo info;
            info.m_nType = short(rows[i].daoType);
            // The DAO type travels as item data, so the handlers read it back without parsing the
            // displayed text.
            combo->addItem(ToQString(TypeText(info, FALSE)), int(rows[i].daoType));
        }
        int index = 0;
        for (int i = 0; i < combo->count(); ++i)
            if (!m_strTypeText.IsEmpty() &&
                combo->itemText(i).startsWith(ToQString(m_strTypeText), Qt::CaseInsensitive)) {
                index = i;
                break;
            }
        combo->setCurrentIndex(index);
        m_strTypeText = FromQString(combo->currentText());
        m_nInitialType = index;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_DB_FIELD_NAME))) {
        edit->setMaxLength(64);
        edit->setText(ToQString(m_strInitialName));
        edit->selectAll();
        edit->setFocus();
    }
    // Must follow the filling of both controls and m_nInitialType, because UpdateOk compares the
    // current values with the initial ones.
    OnTypeChanged();
    return FALSE;
}

// A new field starts with an empty name, so typing one is enough; an edited field needs another
// name or type. A name of blanks passes here and is caught by OnOK after trimming.
void CDBFieldDefDlg::UpdateOk() {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DB_FIELD_TYPE));
    const CString name = GetDlgItemText(IDC_DB_FIELD_NAME);
    const bool typeChanged = combo && combo->currentIndex() != m_nInitialType;
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(!name.IsEmpty() && (name != m_strInitialName || typeChanged));
}

void CDBFieldDefDlg::OnTypeChanged() {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DB_FIELD_TYPE));
    if (combo && combo->currentIndex() >= 0) {
        CDaoFieldInfo info;
        info.m_nType = short(combo->currentData().toInt());
        SetDlgItemText(IDC_DB_FIELD_DESCRIPTION, TypeText(info, TRUE));
    }
    UpdateOk();
}

void CDBFieldDefDlg::OnNameChanged() {
    UpdateOk();
}

void CDBFieldDefDlg::OnOK() {
    CString name = GetDlgItemText(IDC_DB_FIELD_NAME);
    name.TrimLeft();
    name.TrimRight();
    SetDlgItemText(IDC_DB_FIELD_NAME, name);
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_DB_FIELD_NAME));
    auto backToName = [edit] {
        if (edit) {
            edit->setFocus();
            edit->selectAll();
        }
    };
    if (HasForbiddenChar(name)) {
        AfxMessageBox(IDP_DB_FIELD_NAME_INVALID, MB_OK);
        backToName();
        return;
    }
    if (name.IsEmpty()) {
        backToName();
        return;
    }
    // The row being edited is skipped, so a field can change its type and keep its name.
    if (m_pOwner && m_pOwner->IsNameTaken(name, m_nEditing)) {
        AfxMessageBox(IDP_DB_FIELD_NAME_TAKEN, MB_OK);
        backToName();
        return;
    }
    auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DB_FIELD_TYPE));
    if (!combo || combo->currentIndex() < 0)
        return;
    m_nType = short(combo->currentData().toInt());
    m_strName = name;
    m_strTypeText = FromQString(combo->currentText());
    EndDialog(IDOK);
}

// ---- the table design dialog ----

BEGIN_MESSAGE_MAP(CDBTableDesignDlg, CDialog)
ON_BN_CLICKED(IDC_DB_DESIGN_ADD, &CDBTableDesignDlg::OnAdd)
ON_BN_CLICKED(IDC_DB_DESIGN_EDIT, &CDBTableDesignDlg::OnEdit)
ON_BN_CLICKED(IDC_DB_DESIGN_DELETE, &CDBTableDesignDlg::OnDelete)
ON_BN_CLICKED(IDC_DB_DESIGN_UP, &CDBTableDesignDlg::OnMoveUp)
ON_BN_CLICKED(IDC_DB_DESIGN_DOWN, &CDBTableDesignDlg::OnMoveDown)
END_MESSAGE_MAP()

CDBTableDesignDlg::CDBTableDesignDlg(CWnd* parent) : CDialog(IDD_DB_TABLE_DESIGN, parent) {}

// Call before DoModal; the pointers are kept, so the objects must outlive the dialog. Without an
// original any design with a field can be confirmed, and without a document indexes and relations
// are not looked up.
BOOL CDBTableDesignDlg::SetTable(CDBTableModel* model, const CDBTableModel* original,
                                 CDBDocument* document) {
    m_pModel = model;
    m_pOriginal = original;
    m_pDocument = document;
    return model != nullptr;
}

QTreeWidget* CDBTableDesignDlg::GetList() const {
    return qobject_cast<QTreeWidget*>(GetDlgItemWidget(IDC_DB_DESIGN_LIST));
}

BOOL CDBTableDesignDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    QTreeWidget* list = GetList();
    if (!list || !m_pModel)
        return TRUE;
    CString headers;
    if (!headers.LoadString(IDS_DB_DESIGN_COLUMNS))
        headers = "Field\nType";
    // One resource string holds both titles: "Field\nType" is cut at 5 into "Field" and "Type".
    int cut = headers.Find('\n');
    list->setColumnCount(2);
    list->setRootIsDecorated(false);
    list->setHeaderLabels({ToQString(cut < 0 ? headers : headers.Left(cut)),
                           ToQString(cut < 0 ? CString() : headers.Mid(cut + 1))});
    QObject::connect(list, &QTreeWidget::currentItemChanged, list,
                     [this] { OnSelectionChanged(); });
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, list, [this] {
        // A double click obeys the state of the Edit button, so it opens no field that the button
        // would refuse.
        if (CWnd* edit = GetDlgItem(IDC_DB_DESIGN_EDIT); edit && edit->IsWindowEnabled())
            OnEdit();
    });
    for (int i = 0; i < int(m_pModel->fields.size()); ++i) {
        list->addTopLevelItem(new QTreeWidgetItem);
        FillRow(i);
    }
    Select(m_pModel->fields.empty() ? -1 : 0);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(FALSE);
    return TRUE;
}

void CDBTableDesignDlg::FillRow(int row) {
    QTreeWidget* list = GetList();
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item)
        return;
    const CDaoFieldInfo& info = m_pModel->fields[size_t(row)].info;
    item->setText(0, ToQString(info.m_strName));
    item->setText(1, ToQString(TypeText(info, FALSE)));
}

void CDBTableDesignDlg::Select(int row) {
    QTreeWidget* list = GetList();
    if (!list)
        return;
    list->setCurrentItem(row >= 0 ? list->topLevelItem(row) : nullptr);
    // Qt sends no change signal when the item is already current, as after an edit, yet the
    // buttons may need another state.
    OnSelectionChanged();
}

void CDBTableDesignDlg::OnSelectionChanged() {
    QTreeWidget* list = GetList();
    QTreeWidgetItem* item = list ? list->currentItem() : nullptr;
    const int row = item ? list->indexOfTopLevelItem(item) : -1;
    const int count = int(m_pModel->fields.size());
    auto enable = [this](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(on);
    };
    enable(IDC_DB_DESIGN_ADD, true);
    if (row < 0) {
        for (UINT id :
             {IDC_DB_DESIGN_UP, IDC_DB_DESIGN_DOWN, IDC_DB_DESIGN_EDIT, IDC_DB_DESIGN_DELETE})
            enable(id, false);
        return;
    }
    const DBDesignField& f = m_pModel->fields[size_t(row)];
    const bool deletable = CanDeleteField(row);
    enable(IDC_DB_DESIGN_UP, row > 0);
    enable(IDC_DB_DESIGN_DOWN, row < count - 1);
    // Editing can retype a field, which replaces its column, so it needs the same freedom as
    // deleting, plus the flag that OnEdit uses as its type mask.
    enable(IDC_DB_DESIGN_EDIT, deletable && (DBFieldInfoRuleFlags(f.info, 0xFFFF) & 4));
    enable(IDC_DB_DESIGN_DELETE, deletable);
}

// Also guards editing. AutoNumber fields are refused first; a field not yet stored is then free,
// as nothing in the database depends on it. Indexes and relations are looked up by storedName,
// because a rename in the design has not reached the database.
BOOL CDBTableDesignDlg::CanDeleteField(int row) const {
    if (!m_pModel || row < 0 || row >= int(m_pModel->fields.size()))
        return FALSE;
    const DBDesignField& f = m_pModel->fields[size_t(row)];
    if (DBIsAutoNumber(f.info))
        return FALSE;
    if (!f.stored)
        return TRUE;
    if (f.info.m_bRequired)
        return FALSE;
    if (!m_pDocument)
        return TRUE;
    CDBStructInfo structure(m_pDocument);
    CDaoIndexInfo index;
    return !structure.IsIndexedField(f.storedName, index) &&
           !structure.IsRelatedField(m_pDocument->GetSourceName(), f.storedName, nullptr);
}

// Moving a field up and back down makes the design equal to the original again and disables OK.
void CDBTableDesignDlg::UpdateOk() {
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(!m_pModel->fields.empty() &&
                         (!m_pOriginal || !m_pModel->IsSameFields(*m_pOriginal)));
}

// Checks the names in the design, not in the table, so the name of a field deleted here is free
// again.
BOOL CDBTableDesignDlg::IsNameTaken(const CString& name, int skip) const {
    for (int i = 0; i < int(m_pModel->fields.size()); ++i)
        if (i != skip && SameWholeName(name, m_pModel->fields[size_t(i)].info.m_strName))
            return TRUE;
    return FALSE;
}

void CDBTableDesignDlg::OnAdd() {
    CDBFieldDefDlg field(this);
    field.m_nTypeMask = 1;
    if (field.DoModal() != IDOK)
        return;
    QTreeWidget* list = GetList();
    QTreeWidgetItem* current = list->currentItem();
    // Goes below the current row, or to the end without one: with row 1 current the field becomes
    // row 2.
    int row = current ? list->indexOfTopLevelItem(current) + 1 : int(m_pModel->fields.size());
    CDaoFieldInfo info;
    info.m_strName = field.m_strName;
    info.m_nType = field.m_nType;
    InitFieldInfoForType(info, FALSE);
    m_pModel->ReplaceField(row, info);
    list->insertTopLevelItem(row, new QTreeWidgetItem);
    FillRow(row);
    UpdateOk();
    Select(row);
}

void CDBTableDesignDlg::OnEdit() {
    QTreeWidget* list = GetList();
    QTreeWidgetItem* current = list ? list->currentItem() : nullptr;
    if (!current)
        return;
    const int row = list->indexOfTopLevelItem(current);
    if (!CanDeleteField(row))
        return;
    const CDaoFieldInfo& info = m_pModel->fields[size_t(row)].info;
    CDBFieldDefDlg field(this);
    field.m_nTypeMask = 4;
    field.m_nEditing = row;
    field.m_strInitialName = info.m_strName;
    field.m_strTypeText = TypeText(info, FALSE);
    field.m_strCaption.LoadString(IDS_DB_EDIT_FIELD_CAPTION);
    if (field.DoModal() != IDOK)
        return;
    m_pModel->SetFieldInfo(row, field.m_strName, field.m_nType);
    FillRow(row);
    UpdateOk();
    Select(row);
}

void CDBTableDesignDlg::OnDelete() {
    QTreeWidget* list = GetList();
    QTreeWidgetItem* current = list ? list->currentItem() : nullptr;
    if (!current)
        return;
    const int row = list->indexOfTopLevelItem(current);
    if (!CanDeleteField(row))
        return;
    CString text;
    AfxFormatString1(text, IDP_DB_DELETE_FIELD, m_pModel->fields[size_t(row)].info.m_strName);
    if (AfxMessageBox(text, MB_YESNO) != IDYES)
        return;
    m_pModel->RemoveField(row);
    delete current;
    const int count = int(m_pModel->fields.size());
    UpdateOk();
    // The row that follows takes the freed index; after deleting row 2 of 3, min(2, 1) selects row
    // 1, the new last one.
    Select(count ? std::min(row, count - 1) : -1);
}

void CDBTableDesignDlg::OnMoveUp() {
    QTreeWidget* list = GetList();
    QTreeWidgetItem* current = list ? list->currentItem() : nullptr;
    const int row = current ? list->indexOfTopLevelItem(current) : -1;
    if (row <= 0)
        return;
    // The list items stay where they are; the two model fields trade places and both rows are
    // filled again.
    m_pModel->MoveField(row, row - 1);
    FillRow(row);
    FillRow(row - 1);
    UpdateOk();
    Select(row - 1);
}

void CDBTableDesignDlg::OnMoveDown() {
    QTreeWidget* list = GetList();
    QTreeWidgetItem* current = list ? list->currentItem() : nullptr;
    const int row = current ? list->indexOfTopLevelItem(current) : -1;
    if (row < 0 || row + 1 >= int(m_pModel->fields.size()))
        return;
    m_pModel->MoveField(row, row + 1);
    FillRow(row);
    FillRow(row + 1);
    UpdateOk();
    Select(row + 1);
}

namespace {

CDBTreeView* TreeOf(CDBDocument* doc) {
    for (CView* v : doc->GetViews())
        if (auto* t = dynamic_cast<CDBTreeView*>(v))
            return t;
    return nullptr;
}

} // namespace

// The name is settled before the dialog opens, so failing to find one costs the user no work.
// Nothing is created until OK, and createdName is set only on success.
BOOL DBDesignNewTable(CDBDocument* doc, CWnd* parent, CString* createdName) {
    if (!doc || !doc->GetDatabase() || doc->IsWriteProtected())
        return FALSE;
    const CString name = DBMakeUniqueTableName(doc->GetDatabase(), CString());
    if (name.IsEmpty())
        return FALSE;
    CDBTableModel model;
    CDBTableDesignDlg dialog(parent);
    dialog.SetTable(&model, nullptr);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    std::vector<CDaoFieldInfo> fields;
    for (const DBDesignField& f : model.fields)
        fields.push_back(f.info);
    if (!doc->CreateTable(name, fields))
        return FALSE;
    if (CDBTreeView* tree = TreeOf(doc))
        tree->InsertObjectItem(DBKIND_TABLE, name, TRUE);
    if (createdName)
        *createdName = name;
    return TRUE;
}

BOOL DBDesignOpenTable(CDBDocument* doc, CWnd* parent) {
    if (!doc || !doc->AreRowsLoaded() || doc->IsWriteProtected() || doc->GetSourceKind() != 1)
        return FALSE;
    const CString table = doc->GetSourceName();
    CDBTableModel original;
    if (!original.Load(doc->GetDatabase(), table))
        return FALSE;
    // The dialog changes this copy; the original stays as loaded for the comparison, and Cancel
    // simply discards the copy.
    CDBTableModel model = original;
    CDBTableDesignDlg dialog(parent);
    dialog.SetTable(&model, &original, doc);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    CDBTreeView* tree = TreeOf(doc);
    if (!doc->CommitSource())
        return FALSE;
    doc->SendChangeNotice(DBN_OBJECT_REMOVED, table);
    BOOL ok = DBApplyTableDesign(doc->GetDatabase(), table, model, doc);
    if (ok)
        doc->SendChangeNotice(DBN_OBJECT_STORED, table);
    // Opened again even when applying failed: the changes were then rolled back or not begun, so
    // the table still exists under its name.
    if (tree)
        tree->OpenObject(1, table);
    else
        doc->OpenTable(table);
    return ok;
}
