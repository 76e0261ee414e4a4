/*
 * Holds the rules of the property and object docks without any windows: which panels fit, how
 * palette items are ordered, and how typed text and clicks change a panel's state. Settings are
 * read from the application's profile and written back on request; in between, user actions change
 * only the models in memory. The object palette keeps a full order with one show flag per position
 * and derives the visible items from it. The check and drag lists edit such arrays by matching
 * their rows, in sequence, to the listed positions.
 */
#include "shell/docks/dock_models.h"

#include "document/label/measure_unit.h"
#include "platform/framework/winapp.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Both key tables are indexed by panel number, so their order decides which saved flag belongs to
// which panel.
const char* const kIconKeys[kDockPanelCount] = {"PageIcon", "FontIcon",  "LayoutIcon",
                                                "TextIcon", "ColorIcon", "DatabaseIcon"};
const char* const kShowKeys[kDockPanelCount] = {"PageProperty",   "FontProperty",
                                                "LayoutProperty", "TextProperty",
                                                "ColorProperty",  "DatabaseProperty"};
constexpr const char* kDockSection = "PropertyDock";
constexpr const char* kObjectSection = "ObjectDock";
} // namespace

// --- PropertyDockModel

PropertyDockModel::PropertyDockModel() {
    // Until SetSizes supplies real widths, each panel counts as 100 wide in fitting and layout.
    m_offered.fill(1);
    m_shown.fill(0);
    m_widths.fill(100);
}

void PropertyDockModel::LoadSettings(CWinApp* app, int colorOfferedDefault) {
    if (!app)
        return;
    for (int i = 0; i < kDockPanelCount; ++i) {
        // Only the colour panel, index 4, takes its default from the caller; the others are
        // offered unless the profile says otherwise.
        int def = i == 4 ? colorOfferedDefault : 1;
        m_offered[size_t(i)] = app->GetProfileInt(kDockSection, kIconKeys[i], def) ? 1 : 0;
        m_shown[size_t(i)] = app->GetProfileInt(kDockSection, kShowKeys[i], 0) ? 1 : 0;
        // A panel without a button must not be shown, since Toggle refuses it and the user could
        // not switch it off again. SetOffered keeps the same rule.
        if (!m_offered[size_t(i)])
            m_shown[size_t(i)] = 0;
    }
    m_autoRegulation = app->GetProfileInt(kDockSection, "AutoRegulation", 1);
}

void PropertyDockModel::SaveSettings(CWinApp* app) const {
    if (!app)
        return;
    for (int i = 0; i < kDockPanelCount; ++i) {
        app->WriteProfileInt(kDockSection, kIconKeys[i], m_offered[size_t(i)]);
        app->WriteProfileInt(kDockSection, kShowKeys[i], m_shown[size_t(i)]);
    }
    app->WriteProfileInt(kDockSection, "AutoRegulation", m_autoRegulation);
}

void PropertyDockModel::SetSizes(CSize button, const std::array<int, kDockPanelCount>& widths,
                                 int barHeight) {
    m_button = button;
    m_widths = widths;
    m_barHeight = barHeight;
}

int PropertyDockModel::OfferedCount() const {
    // Counts bytes equal to 1 exactly, which is why LoadSettings and SetOffered reduce any nonzero
    // flag to 1.
    return int(std::count(m_offered.begin(), m_offered.end(), BYTE(1)));
}

// Keeps panel p if it fits and then admits the other shown panels in index order until the frame
// is full. With 24-wide buttons, six offered panels, widths of 100 and a frame of 300, p needs 25
// * 2 + 11 + 100 = 161, a second panel makes 264 and stays, and a third makes 367 and is switched
// off.
void PropertyDockModel::FitPanelsToWidth(int p, int frameWidth) {
    const int available = frameWidth;
    // Buttons stand three to a column, so more than three offered panels need a second column.
    int needed = (m_button.cx + 1) * (OfferedCount() <= 3 ? 1 : 2) + 11 + m_widths[size_t(p)];
    if (needed >= available)
        m_shown[size_t(p)] = 0;
    for (int i = 0; i < kDockPanelCount; ++i) {
        if (i == p || !m_shown[size_t(i)])
            continue;
        // The width of a rejected panel stays in the sum, so once one fails, all later ones go off
        // too, even narrower ones. If p itself does not fit, nothing stays shown.
        if (needed < available) {
            needed += m_widths[size_t(i)] + 3;
            if (needed >= available)
                m_shown[size_t(i)] = 0;
        } else {
            m_shown[size_t(i)] = 0;
        }
    }
}

void PropertyDockModel::Toggle(int index, bool checked, int frameWidth) {
    if (index < 0 || index >= kDockPanelCount || !m_offered[size_t(index)])
        return;
    m_shown[size_t(index)] = checked ? 1 : 0;
    // Docked panels can stand side by side and are only thinned out by the automatic fitting. A
    // floating bar holds one panel, so switching one on switches the rest off. Switching a panel
    // off never affects the others.
    if (m_docked) {
        if (m_autoRegulation && checked)
            FitPanelsToWidth(index, frameWidth);
    } else if (checked) {
        for (int i = 0; i < kDockPanelCount; ++i)
            if (i != index)
                m_shown[size_t(i)] = 0;
    }
}

// The result says that the panel's button is offered; the fitting inside Toggle decides whether
// the panel stays shown.
bool PropertyDockModel::Show(int index, int frameWidth) {
    if (index < 0 || index >= kDockPanelCount || !m_offered[size_t(index)])
        return false;
    Toggle(index, true, frameWidth);
    return true;
}

void PropertyDockModel::SetDocked(bool docked) {
    m_docked = docked;
    if (docked)
        return;
    bool kept = false;
    // The lowest-numbered shown panel wins. The others lose their flags for good, so docking again
    // does not bring them back.
    for (auto& s : m_shown) {
        if (s && !kept)
            kept = true;
        else
            s = 0;
    }
}

void PropertyDockModel::SetOffered(const std::array<BYTE, kDockPanelCount>& offered) {
    for (int i = 0; i < kDockPanelCount; ++i) {
        // A panel that is offered again later gets its button back but stays switched off until
        // someone toggles it.
        m_offered[size_t(i)] = offered[size_t(i)] ? 1 : 0;
        if (!m_offered[size_t(i)])
            m_shown[size_t(i)] = 0;
    }
}

CSize PropertyDockModel::Layout(std::array<DockPanelPlace, kDockPanelCount>& places) const {
    int k = 0;
    for (int i = 0; i < kDockPanelCount; ++i) {
        DockPanelPlace& p = places[size_t(i)];
        // Clears what an earlier layout left in the caller's array, so hidden panels do not keep
        // old positions or visible flags.
        p = DockPanelPlace();
        if (!m_offered[size_t(i)])
            continue;
        p.buttonVisible = true;
        // k counts offered panels only, so the buttons close up without gaps, filling each column
        // downwards. With 24 by 24 buttons, k = 4 gives column 1, row 1, at (31, 32).
        p.button = CPoint(6 + (k / 3) * (m_button.cx + 1), 6 + (k % 3) * (m_button.cy + 2));
        ++k;
    }
    // With no buttons no panel can be shown either, so the bar shrinks to its left margin.
    if (k == 0)
        return CSize(6, 0);
    // Panels start 2 past the last button column: with 24-wide buttons that is 32 for one column
    // and 57 for two.
    int x = k <= 3 ? m_button.cx + 8 : 2 * m_button.cx + 9;
    for (int i = 0; i < kDockPanelCount; ++i) {
        if (!m_shown[size_t(i)])
            continue;
        places[size_t(i)].visible = true;
        places[size_t(i)].panel = CPoint(x, 6);
        x += m_widths[size_t(i)] + 2;
    }
    return CSize(x + 1, m_barHeight);
}

// --- check list and drag list

bool PaletteArrays::Listed(size_t position) const {
    if (position >= order.size())
        return false;
    int image = order[position];
    if (image < 0)
        return false;
    // The availability array decides for the images it covers; the callback is asked only about
    // images beyond it, and without a callback those are listed.
    if (size_t(image) < availability.size())
        return availability[size_t(image)] != 0;
    return !(unavailable && unavailable(image));
}

void CheckListModel::InsertItem(int index, const CString& caption, int image) {
    PaletteRow row;
    row.caption = caption;
    row.image = image;
    index = std::clamp(index, 0, int(m_rows.size()));
    m_rows.insert(m_rows.begin() + index, row);
}

// The rows hold no position of their own: row n belongs to the n-th listed position. With order 0,
// 1, 2 and kind 1 unavailable, the two rows take checks 0 and 2. The rows must therefore have been
// filled from the same palette.
void CheckListModel::SetChecks(const PaletteArrays& palette) {
    size_t row = 0;
    for (size_t pos = 0; pos < palette.order.size() && row < m_rows.size(); ++pos)
        if (palette.Listed(pos))
            m_rows[row++].data = pos < palette.checks.size() ? palette.checks[pos] : 0;
}

void CheckListModel::GetChecks(PaletteArrays& palette) const {
    size_t row = 0;
    for (size_t pos = 0; pos < palette.order.size() && row < m_rows.size(); ++pos)
        if (palette.Listed(pos)) {
            // Positions skipped by the growth count as unchecked. Checks of unlisted positions
            // that already exist are left alone.
            if (pos >= palette.checks.size())
                palette.checks.resize(pos + 1, 0);
            palette.checks[pos] = m_rows[row++].data > 0 ? 1 : 0;
        }
}

void CheckListModel::Click(int row) {
    if (row < 0 || row >= int(m_rows.size()))
        return;
    DWORD_PTR& d = m_rows[size_t(row)].data;
    // The data is unsigned, so any nonzero value counts as checked and becomes 0.
    d = d > 0 ? 0 : 1;
}

void CheckListModel::Space() {
    for (PaletteRow& r : m_rows)
        if (r.selected)
            r.data = r.data > 0 ? 0 : 1;
}

void DragListModel::Fill(const PaletteArrays& palette, const std::vector<CString>& names) {
    // Starts from empty rows, because SetChecks below pairs rows and listed positions from the
    // top.
    m_rows.clear();
    for (size_t pos = 0; pos < palette.order.size(); ++pos)
        if (palette.Listed(pos)) {
            int image = palette.order[pos];
            InsertItem(int(m_rows.size()),
                       size_t(image) < names.size() ? names[size_t(image)] : CString(), image);
        }
    SetChecks(palette);
}

void DragListModel::ReadBack(PaletteArrays& palette) const {
    size_t row = 0;
    PaletteArrays listedRule = palette; // listing follows the order as it was
    for (size_t pos = 0; pos < palette.order.size() && row < m_rows.size(); ++pos)
        if (listedRule.Listed(pos))
            palette.order[pos] = m_rows[row++].image;
    // The rows' images only trade places among the listed positions, so the same positions are
    // still listed under the new order and each check follows its row.
    GetChecks(palette);
}

// The row ends at index target whichever way it moves: in A B C D, moving 0 to 2 gives B C A D,
// and moving 2 to 0 gives C A B D. Indices outside the list change nothing.
void DragListModel::MoveItem(int source, int target) {
    const int n = int(m_rows.size());
    if (source == target || source < 0 || target < 0 || source >= n || target >= n)
        return;
    PaletteRow moving = m_rows[size_t(source)];
    if (source < target)
        for (int i = source; i < target; ++i)
            m_rows[size_t(i)] = m_rows[size_t(i) + 1];
    else
        for (int i = source; i > target; --i)
            m_rows[size_t(i)] = m_rows[size_t(i) - 1];
    m_rows[size_t(target)] = moving;
}

// --- object palette

const UINT kObjectKindCommands[kBuiltinKinds] = {
    ID_INSERT_BARCODE,       ID_INSERT_CLIPART, ID_INSERT_ARRANGED_TEXT, ID_INSERT_MONTAGE,
    ID_INSERT_FRAME_PICTURE, ID_INSERT_PICTURE, ID_INSERT_DATETIME};

ObjectPaletteModel::ObjectPaletteModel() {
    m_available.fill(1);
}

bool ObjectPaletteModel::IsAvailable(int image) const {
    if (image < 0)
        return false;
    if (image < kBuiltinKinds)
        return m_available[size_t(image)] != 0;
    // An OLE class is available when it has its image and caption.
    return m_oleRegst && size_t(image - kBuiltinKinds) < m_classes.size() &&
           size_t(image) < m_names.size();
}

// An image without a caption gives an empty string, so callers need no range check.
CString ObjectPaletteModel::Caption(int image) const {
    return image >= 0 && size_t(image) < m_names.size() ? m_names[size_t(image)] : CString();
}

void ObjectPaletteModel::Load(CWinApp* app, const std::array<BYTE, kBuiltinKinds>& available,
                              const std::vector<CString>& builtinNames) {
    m_available = available;
    m_names.assign(builtinNames.begin(), builtinNames.end());
    // Exactly one caption per built-in kind, even if fewer or more were passed, so that the
    // caption of class i lands at index kBuiltinKinds + i.
    m_names.resize(kBuiltinKinds);
    m_classes.clear();
    m_showItem = app ? app->GetProfileInt(kObjectSection, "ShowItem", 1) : 1;
    m_oleRegst = app ? app->GetProfileInt(kObjectSection, "OleRegst", 1) : 1;
    int classes = app ? app->GetProfileInt(kObjectSection, "ClassNum", 0) : 0;
    std::vector<CString> stored;
    // The count comes from the profile, so it is bounded before it drives the loop; a negative one
    // reads no classes.
    for (int i = 0; i < std::clamp(classes, 0, 1024); ++i) {
        CString key;
        key.Format("ClassID%d", i);
        CString id = app->GetProfileString(kObjectSection, key, "");
        if (!id.IsEmpty())
            stored.push_back(id);
    }
    m_classes = stored;
    // No class registry exists here to name a class: every class is "None".
    if (m_oleRegst)
        m_names.resize(m_names.size() + m_classes.size(), CString(kUnregisteredClassName));
    // The natural order: the available built-in kinds, then the classes.
    std::vector<int> natural;
    // Unavailable kinds go in as well and keep their place in the order; ApplyOrder leaves them
    // out of the items.
    for (int i = 0; i < kBuiltinKinds; ++i)
        natural.push_back(i);
    for (size_t i = 0; i < m_classes.size(); ++i)
        natural.push_back(kBuiltinKinds + int(i));
    int count = app ? app->GetProfileInt(kObjectSection, "ObjNum", kBuiltinKinds) : kBuiltinKinds;
    count = std::clamp(count, 0, 4096);
    std::vector<BYTE> show;
    std::vector<int> order;
    for (int i = 0; i < count; ++i) {
        CString k1, k2;
        k1.Format("ObjShow%d", i);
        k2.Format("ObjIcon%d", i);
        // A stored count may exceed the known images. Such positions default to -1, which
        // IsAvailable refuses, so they hold a place but show no item.
        int def = size_t(i) < natural.size() ? natural[size_t(i)] : -1;
        show.push_back(app && !app->GetProfileInt(kObjectSection, k1, 1) ? 0 : 1);
        order.push_back(app ? app->GetProfileInt(kObjectSection, k2, def) : def);
    }
    // Classes not yet in the stored order are appended.
    for (int image : natural)
        if (std::find(order.begin(), order.end(), image) == order.end()) {
            // A kind or class the profile does not know yet appears at the end and is shown.
            order.push_back(image);
            show.push_back(1);
        }
    ApplyOrder(show, order);
}

void ObjectPaletteModel::Save(CWinApp* app) const {
    if (!app)
        return;
    std::vector<BYTE> show;
    std::vector<int> order;
    // Takes the order with the user's present sequence written in, not just the one last applied.
    GetOrder(show, order);
    app->WriteProfileInt(kObjectSection, "ShowItem", m_showItem);
    app->WriteProfileInt(kObjectSection, "OleRegst", m_oleRegst);
    app->WriteProfileInt(kObjectSection, "ClassNum", int(m_classes.size()));
    for (size_t i = 0; i < m_classes.size(); ++i) {
        CString key;
        key.Format("ClassID%d", int(i));
        app->WriteProfileString(kObjectSection, key, m_classes[i]);
    }
    app->WriteProfileInt(kObjectSection, "ObjNum", int(order.size()));
    for (size_t i = 0; i < order.size(); ++i) {
        CString k1, k2;
        k1.Format("ObjShow%d", int(i));
        k2.Format("ObjIcon%d", int(i));
        app->WriteProfileInt(kObjectSection, k1, show[i]);
        app->WriteProfileInt(kObjectSection, k2, order[i]);
    }
}

// Replaces the order and rebuilds the visible items from it. Every position keeps its entry, while
// an item appears only if it is available, its flag is set and it has not appeared before.
void ObjectPaletteModel::ApplyOrder(const std::vector<BYTE>& show, const std::vector<int>& order) {
    m_show = show;
    m_order = order;
    // Keeps one flag per position: missing flags count as shown and surplus ones are dropped.
    m_show.resize(m_order.size(), 1);
    m_items.clear();
    for (size_t i = 0; i < m_order.size(); ++i)
        if (IsAvailable(m_order[i]) && m_show[i] &&
            std::find(m_items.begin(), m_items.end(), m_order[i]) == m_items.end())
            m_items.push_back(m_order[i]);
}

// Writes the items one after another into the positions that are available and shown; hidden
// positions keep their image. With order 0, 1, 2, 3, position 1 hidden and items 3, 0, 2, the
// result is 3, 1, 0, 2.
void ObjectPaletteModel::GetOrder(std::vector<BYTE>& show, std::vector<int>& order) const {
    show = m_show;
    order = m_order;
    size_t item = 0;
    for (size_t i = 0; i < order.size() && item < m_items.size(); ++i)
        if (IsAvailable(order[i]) && show[i])
            order[i] = m_items[item++];
}

void ObjectPaletteModel::MoveItem(int from, int to) {
    const int n = int(m_items.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    int v = m_items[size_t(from)];
    m_items.erase(m_items.begin() + from);
    // After the erase, inserting at the target index makes it the item's final index in both
    // directions.
    m_items.insert(m_items.begin() + to, v);
    // The order keeps the palette's sequence in the shown positions.
    std::vector<BYTE> show;
    std::vector<int> order;
    GetOrder(show, order);
    // The show flags need no update, because the items only trade places among positions that are
    // already shown.
    m_order = order;
}

int ObjectPaletteModel::AddOleClass(const CString& clsid, const CString& name) {
    if (!m_oleRegst)
        return 0;
    if (std::find(m_classes.begin(), m_classes.end(), clsid) != m_classes.end())
        return -1;
    m_classes.push_back(clsid);
    // Pads or trims the captions so that the new one falls on the class's image index. For the
    // first class this leaves 7 captions, and the new one becomes number 7.
    m_names.resize(size_t(kBuiltinKinds) + m_classes.size() - 1);
    m_names.push_back(name);
    int image = kBuiltinKinds + int(m_classes.size()) - 1;
    m_order.push_back(image);
    m_show.push_back(1);
    m_items.push_back(image);
    return int(m_items.size()) - 1;
}

bool ObjectPaletteModel::RemoveOleClass(int image) {
    if (image < kBuiltinKinds || size_t(image - kBuiltinKinds) >= m_classes.size())
        return false;
    // Image numbers are positions in the class list, so removing one class renumbers those behind
    // it. Captions, order, items and dimmed images must all follow in the same call, or they would
    // name the wrong class.
    m_classes.erase(m_classes.begin() + (image - kBuiltinKinds));
    if (size_t(image) < m_names.size())
        m_names.erase(m_names.begin() + image);
    // The position that holds the class goes; the arrays stay one per position.
    auto at = std::find(m_order.begin(), m_order.end(), image);
    if (at != m_order.end()) {
        const auto pos = at - m_order.begin();
        // The show flag goes with its position; otherwise later flags would slip onto their
        // neighbours.
        m_order.erase(at);
        if (size_t(pos) < m_show.size())
            m_show.erase(m_show.begin() + pos);
    }
    m_items.erase(std::remove(m_items.begin(), m_items.end(), image), m_items.end());
    m_dimmed.erase(std::remove(m_dimmed.begin(), m_dimmed.end(), image), m_dimmed.end());
    // After image 8 is removed, image 9 becomes 8. Built-in kinds lie below any class and are
    // never renumbered.
    for (std::vector<int>* images : {&m_order, &m_items, &m_dimmed})
        for (int& v : *images)
            if (v > image)
                --v;
    return true;
}

void ObjectPaletteModel::SetDimmed(int image, bool dimmed) {
    auto it = std::find(m_dimmed.begin(), m_dimmed.end(), image);
    // Each image is entered at most once, so a single erase is enough to clear it.
    if (dimmed && it == m_dimmed.end())
        m_dimmed.push_back(image);
    else if (!dimmed && it != m_dimmed.end())
        m_dimmed.erase(it);
}

bool ObjectPaletteModel::Dimmed(int image) const {
    return std::find(m_dimmed.begin(), m_dimmed.end(), image) != m_dimmed.end();
}

PaletteArrays ObjectPaletteModel::Arrays() const {
    PaletteArrays a;
    a.availability.assign(m_available.begin(), m_available.end());
    GetOrder(a.checks, a.order);
    // The callback holds a pointer to this model and asks it at call time, so the returned arrays
    // must not be used after the model is gone. The checks and order are plain copies.
    a.unavailable = [this](int image) { return !IsAvailable(image); };
    return a;
}

// --- page panel

int GetPagePanelMode(DWORD modelCode, WORD tableMode, DWORD caps) {
    // This test comes first, so table mode bit 2 overrides whatever the capability bits say.
    if (modelCode == 0 || (tableMode & 0x2))
        return kPagePanelOther;
    if (!(caps & 0x4))
        return kPagePanelNoMedia;
    return kPagePanelMedia;
}

LONG PagePanelMaxLength(LONG maxDots, LONG resolution) {
    if (resolution <= 0 || maxDots <= 0)
        return kPanelMaxLength;
    // Label units are 720 to the inch, so 3000 dots at 300 per inch give 7200. The product is
    // formed in 64 bits because it can exceed a LONG; a result that rounds down to 0 falls back to
    // the default, and a huge one is capped.
    long long v = (long long)maxDots * 720 / resolution;
    return v <= 0 ? kPanelMaxLength : LONG(std::min<long long>(v, 0x7FFFFFFF));
}

LONG ParsePanelLength(const CString& text, int unit, LONG oldValue, bool mustBePositive) {
    if (text.IsEmpty())
        return oldValue;
    CMeasureUnit u;
    u.Set(unit, 720);
    LONG v = u.Parse(text, int(oldValue));
    // A length must be above zero, while a margin may be exactly zero.
    if (mustBePositive ? v <= 0 : v < 0)
        return oldValue;
    return v;
}

// --- font panel

bool FontPanelModel::ShowState(const FontPanelState& state, const void* source) {
    // The echo guard only holds back reports of the object that was typed for.
    if (m_guard && source == m_source) {
        // The guard swallows a single report and is then spent, leaving the stored state as it
        // was. A report from another source also ends it, but is shown.
        m_guard = false;
        return false;
    }
    m_guard = false;
    m_source = source;
    m_state = state;
    return true;
}

DWORD FontPanelModel::ApplyPointText(const CString& text) {
    CMeasureUnit u;
    u.Set(2, 720); // points
    long v = u.Parse(text, int(m_state.point));
    // Must come before the cast to DWORD below, where a negative value would wrap and end up as
    // the largest size instead of the smallest.
    if (v < 1)
        v = 1;
    if (DWORD(v) > kMaxPanelPoint)
        v = long(kMaxPanelPoint);
    m_state.point = DWORD(v);
    return 2;
}

DWORD FontPanelModel::SetStyle(bool bold, bool italic) {
    // The two flags combine, so bold and italic together give 3.
    m_state.style = (italic ? 1u : 0u) | (bold ? 2u : 0u);
    return 4;
}

DWORD FontPanelModel::ClickUnderline(int value, bool nowChecked) {
    // One value is held at a time: checking a second underline button replaces the first, and
    // unchecking clears the underline. Strikeout and effect work the same way.
    m_state.underline = nowChecked ? DWORD(value) : 0;
    return 32;
}

DWORD FontPanelModel::ClickStrikeout(int value, bool nowChecked) {
    m_state.strikeout = nowChecked ? DWORD(value) : 0;
    return 16;
}

DWORD FontPanelModel::ClickEffect(int effect, bool nowChecked) {
    m_state.effect = nowChecked ? DWORD(effect) : 0;
    return 8;
}

DWORD FontPanelModel::ChooseFace(const CString& face) {
    // An empty choice keeps the present face, though the face bit is still returned.
    if (!face.IsEmpty())
        m_state.face = face;
    return 1;
}

// --- text panel

namespace {
int ReadInt(const CString& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    // Text that does not start with a number reads as 0, and trailing characters are ignored, so
    // "12x" gives 12. The wide clamp leaves room to add a spin step without overflowing an int.
    return end == s ? 0 : int(std::clamp(v, -100000L, 100000L));
}
} // namespace

DWORD TextPanelModel::ApplyCharPitch(const CString& text, int step) {
    // The step is added before clamping, so spinning stops at the limits: "295" with a step of 10
    // gives 300.
    m_state.charPitch = std::clamp(ReadInt(text) + step, -100, 300);
    return 4;
}

DWORD TextPanelModel::ApplyLinePitch(const CString& text, int step) {
    m_state.linePitch = std::clamp(ReadInt(text) + step, -100, 100);
    return 8;
}

CString DatabasePositionText(long current, long count) {
    CString s;
    if (count < 1)
        return s;
    // The record index is 0-based and the text 1-based: record 4 of 10 reads "5/10". An index just
    // past the end still reads "10/10".
    s.Format("%ld/%ld", std::min(current + 1, count), count);
    return s;
}

CString ObjectPaletteModel::ClassOf(int image) const {
    const int i = image - kBuiltinKinds;
    // Built-in kinds give a negative index here and so an empty text.
    return i >= 0 && size_t(i) < m_classes.size() ? m_classes[size_t(i)] : CString();
}

bool ParseClassIdText(const CString& text, unsigned char out[16]) {
    // 38 characters: braces, 32 hex digits, dashes after 8, 12, 16 and 20 digits.
    if (text.GetLength() != 38 || text[0] != '{' || text[37] != '}')
        return false;
    // Digits are collected here first, so a text that fails halfway leaves the caller's buffer
    // untouched.
    unsigned char digits[16];
    int n = 0;
    for (int i = 1; i < 37; ++i) {
        const char c = text[i];
        // These positions count the opening brace. With the four dashes skipped, exactly 32 digits
        // remain of the 36 inner characters, so n / 2 never passes 15.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != '-')
                return false;
            continue;
        }
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (v < 0)
            return false;
        // The first digit of a pair assigns the whole byte and the second adds its low half, so
        // the array needs no clearing beforehand.
        if (n % 2 == 0)
            digits[n / 2] = static_cast<unsigned char>(v << 4);
        else
            digits[n / 2] |= static_cast<unsigned char>(v);
        ++n;
    }
    // Data1, Data2 and Data3 are stored little-endian.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // A text starting "{12345678-" is collected as 12 34 56 78 and stored as 78 56 34 12; the last
    // eight bytes keep their written order.
    for (int i = 0; i < 16; ++i)
        out[i] = digits[order[i]];
    return true;
}
