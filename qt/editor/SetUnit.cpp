#include "qt/editor/SetUnit.h"

#include "qt/editor/EditorSettings.h"
#include "qt/editor/ErrorBox.h"
#include "qt/editor/Glyphs.h"
#include "qt/editor/TestUnit.h"
#include "core/Cp932.h"
#include "qt/common/Fonts.h"
#include "core/Utf8Path.h"
#include "platform/ShellOpen.h"

#include <QAudioOutput>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace tokinoe::editor {

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// "１２" for 12: the digits of the first page's captions are full-width.
QString FullWidth(int n)
{
    QString s = QString::number(n);
    for (QChar& c : s)
        c = QChar(c.unicode() - u'0' + 0xFF10);
    return s;
}

const char* const PositionNames[9] = {"左上", "左中", "左下", "中上", "中央",
                                      "中下", "右上", "右中", "右下"};

QStringList PositionItems()
{
    QStringList items;
    for (const char* p : PositionNames)
        items << U(p);
    return items;
}

template <std::size_t N>
QString TextOf(const TShortString<N>& s)
{
    return QString::fromStdString(Utf8FromCp932(s.Bytes()));
}

bool FileExists(const QString& path)
{
    TFileStamp stamp;
    return StampOf(path.toStdString(), stamp);
}

// Whether code page 932 can hold `text`, and when `capacity` is given, in
// that many bytes; the refusal's message otherwise.
std::optional<QString> Unrepresentable(const QString& text, const char* what, std::size_t capacity = 0)
{
    std::string bytes;
    try {
        bytes = Cp932FromUtf8(text.toStdString());
    } catch (const TEncodingError&) {
        return U("%1に、シフトJIS（コードページ932）で表せない文字が含まれているため保存できません。\n%2")
            .arg(U(what), text);
    }
    if (capacity != 0 && bytes.size() > capacity)
        return U("%1が長すぎるため保存できません（シフトJISで %2 バイト。保存できるのは %3 バイトまでです）。\n%4")
            .arg(U(what))
            .arg(bytes.size())
            .arg(capacity)
            .arg(text);
    return std::nullopt;
}

constexpr std::size_t PathCapacity = decltype(TWallEntry::ImagePath)::Capacity;
constexpr std::size_t FontNameCapacity = decltype(TWallEntry::FontName)::Capacity;

// Every text is stored whole or not at all: a caption or a typeface cut to
// fit would be another than the user gave, a cut path another file.
template <std::size_t N>
void StoreText(TShortString<N>& field, const QString& text, const char* what, QStringList& refused,
               bool& ok)
{
    if (const auto refusal = Unrepresentable(text, what, N)) {
        refused << *refusal;
        ok = false;
        return;
    }
    field.Assign(Cp932FromUtf8(text.toStdString()));
    ok = true;
}

// Set on a typed box while its text cannot be stored.
constexpr const char* RefusedProperty = "tokinoeRefused";

// A typed box whose text the field cannot hold keeps that text for the user
// to mend, and the field keeps its stored value. The refusal is reported
// when the text turns unstorable, not again at every key while it stays so;
// the box's tooltip keeps the reason meanwhile.
template <std::size_t N>
void StoreTyped(TShortString<N>& field, QLineEdit* box, const char* what, QStringList& refused)
{
    const QString text = box->text();
    const bool wasRefused = box->property(RefusedProperty).toBool();
    if (const auto refusal = Unrepresentable(text, what, N)) {
        if (!wasRefused)
            refused << *refusal;
        box->setProperty(RefusedProperty, true);
        box->setToolTip(*refusal);
        return;
    }
    if (wasRefused) {
        box->setProperty(RefusedProperty, false);
        box->setToolTip({});
    }
    field.Assign(Cp932FromUtf8(text.toStdString()));
}

// A typed box showing the entry's own text, which is always storable.
void ShowTyped(QLineEdit* box, const QString& text)
{
    box->setText(text);
    box->setProperty(RefusedProperty, false);
    box->setToolTip({});
}

struct TGroupDef {
    const char* Frame;
    const char* Caption;
    QRect Geometry;
    const char* BoxName;
    const char* Toggle;
    int Count;
    QSize BoxSize;
    std::vector<int> RowTops;
};

const std::array<TGroupDef, GroupCount>& GroupDefs()
{
    static const std::array<TGroupDef, GroupCount> defs = {{
        {"GroupBoxM", "月", QRect(2, 2, 483, 44), "CheckBoxM", "SpeedButtonM", 12, QSize(57, 17),
         {8, 24}},
        {"GroupBoxW", "曜日", QRect(1, 48, 483, 39), "CheckBoxW", "SpeedButtonW", 7, QSize(55, 17),
         {14}},
        {"GroupBoxD", "日", QRect(2, 89, 483, 106), "CheckBoxD", "SpeedButtonD", 31, QSize(59, 17),
         {8, 23, 38, 54, 69, 85}},
        {"GroupBoxC", "時刻", QRect(1, 195, 483, 75), "CheckBoxC", "SpeedButtonC", 24,
         QSize(59, 17), {8, 23, 39, 55}},
        {"GroupBoxF", "分", QRect(1, 272, 483, 45), "CheckBoxF", "SpeedButtonF", 12, QSize(59, 17),
         {8, 24}},
    }};
    return defs;
}

QString BoxCaption(int group, int i)
{
    static const char* const weekdays[7] = {"日曜", "月曜", "火曜", "水曜", "木曜", "金曜", "土曜"};
    switch (group) {
    case GroupMonths: return FullWidth(i + 1) + U("月");
    case GroupWeekdays: return U(weekdays[i]);
    case GroupDays: return i == 30 ? U("月末") : FullWidth(i + 1) + U("日");
    case GroupHours: return FullWidth(i) + U("時");
    default: return (i < 2 ? FullWidth(i * 5) : QString::number(i * 5)) + U("分");
    }
}

std::uint32_t MaskOf(const TWallEntry& e, int group)
{
    switch (group) {
    case GroupMonths: return e.Months;
    case GroupWeekdays: return e.Weekdays;
    case GroupDays: return e.Days;
    case GroupHours: return e.Hours;
    default: return e.Minutes;
    }
}

void SetMask(TWallEntry& e, int group, std::uint32_t mask)
{
    switch (group) {
    case GroupMonths: e.Months = static_cast<std::uint16_t>(mask); break;
    case GroupWeekdays: e.Weekdays = static_cast<std::uint8_t>(mask); break;
    case GroupDays: e.Days = mask; break;
    case GroupHours: e.Hours = mask; break;
    default: e.Minutes = static_cast<std::uint16_t>(mask); break;
    }
}

QComboBox* MakeList(QWidget* parent, const char* name, QRect geometry, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(U(name));
    c->addItems(items);
    c->setGeometry(geometry);
    c->setEditable(false);
    return c;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(U(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

// A stored list index shows as no selection when it lies outside the list.
void ShowIndex(QComboBox* list, int value)
{
    list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
}

// ...and is kept as it was until the user picks an item.
std::uint8_t StoredIndex(const QComboBox* list, std::uint8_t previous)
{
    return list->currentIndex() < 0 ? previous : static_cast<std::uint8_t>(list->currentIndex());
}

}  // namespace

TSetForm::TSetForm(TSchedule& schedule, std::unique_ptr<TEditorDialogs> dialogs, QWidget* parent)
    : QWidget(parent), Schedule_(schedule), Dialogs_(std::move(dialogs))
{
    if (!Dialogs_)
        Dialogs_ = std::make_unique<TEditorDialogs>();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        ScreenSize_ = screen->size() * screen->devicePixelRatio();
    BuildWindow();
    TestForm_ = new TTestForm(Schedule_, Pictures_, ScreenSize_, this);
    FormCreate();
}

TSetForm::~TSetForm() = default;

QToolButton* TSetForm::FlatButton(QWidget* parent, const char* name, int x, int y, int w, int h,
                                  const char* hint, int glyph)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(U(name));
    b->setGeometry(x, y, w, h);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(MakeGlyph(static_cast<TGlyph>(glyph)));
    if (hint)
        b->setToolTip(U(hint));
    return b;
}

void TSetForm::Bind(QWidget* control)
{
    control->installEventFilter(this);
    Bound_.push_back(control);
}

void TSetForm::BuildWindow()
{
    setObjectName(QStringLiteral("SetForm"));
    setWindowTitle(U("ときのえ　（壁紙登録）"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(505, 529);
    QFont font(U(PGothicFamily));
    font.setPixelSize(12);
    setFont(font);
    // Frame captions sit on the frame's top line, so the absolute positions
    // of the controls inside leave room for a caption of one text line only.
    setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 7px; top: 0px; padding: 0px 2px; }"));

    BuildStrip();

    PageControl1_ = new QTabWidget(this);
    PageControl1_->setObjectName(QStringLiteral("PageControl1"));
    PageControl1_->setGeometry(5, 149, 496, 349);
    PageControl1_->setUsesScrollButtons(false);
    const char* const pages[4][2] = {
        {"TabSheet1", "基本"}, {"TabSheet2", "拡張"}, {"TabSheet3", "裏技"}, {"TabSheet4", "利用ガイド"}};
    std::array<QWidget*, 4> sheets{};
    for (int i = 0; i < 4; ++i) {
        sheets[static_cast<std::size_t>(i)] = new QWidget;
        sheets[static_cast<std::size_t>(i)]->setObjectName(U(pages[i][0]));
        PageControl1_->addTab(sheets[static_cast<std::size_t>(i)], U(pages[i][1]));
    }
    BuildPageBasic(sheets[0]);
    BuildPageExtended(sheets[1]);
    BuildPageTricks(sheets[2]);
    BuildPageGuide(sheets[3]);
    PageControl1_->setCurrentIndex(0);

    BuildBottomRow();
    BuildHelpers();
}

void TSetForm::BuildStrip()
{
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("GroupBox1"));
    frame->setGeometry(4, 1, 499, 146);
    for (int n = 0; n < 6; ++n) {
        auto* panel = new TPanel(frame);
        panel->setObjectName(QStringLiteral("Panel%1").arg(n));
        panel->setGeometry(7 + 68 * n, 9, 64, 64);
        panel->setProperty("Tag", n);
        auto* image = new TImage(panel);
        image->setObjectName(QStringLiteral("Image%1").arg(n));
        image->setGeometry(2, 2, 60, 60);
        image->setProperty("Tag", n);
        connect(image, &TImage::Clicked, this, [this, image] {
            Guarded([&] { Image0Click(image->property("Tag").toInt()); });
        });
        connect(image, &TImage::DoubleClicked, this,
                [this] { Guarded([&] { SpeedButtonNClick(); }); });
        Panels_[static_cast<std::size_t>(n)] = panel;
        Images_[static_cast<std::size_t>(n)] = image;
    }
    auto* back = FlatButton(frame, "SpeedButtonBack", 419, 10, 70, 22, "前に移動",
                            static_cast<int>(TGlyph::MoveBack));
    connect(back, &QToolButton::clicked, this, [this] { Guarded([&] { SpeedButtonBackClick(); }); });
    auto* next = FlatButton(frame, "SpeedButtonNext", 419, 32, 70, 22, "後に移動",
                            static_cast<int>(TGlyph::MoveNext));
    connect(next, &QToolButton::clicked, this, [this] { Guarded([&] { SpeedButtonNextClick(); }); });
    auto* clear = FlatButton(frame, "SpeedButtonClear", 465, 68, 23, 22, "初期化",
                             static_cast<int>(TGlyph::Clear));
    connect(clear, &QToolButton::clicked, this, [this] { Guarded([&] { SpeedButtonClearClick(); }); });

    ScrollBar1_ = new QScrollBar(Qt::Horizontal, frame);
    ScrollBar1_->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1_->setGeometry(9, 73, 402, 17);
    ScrollBar1_->setRange(0, EntryCount - 6);
    ScrollBar1_->setSingleStep(1);
    ScrollBar1_->setPageStep(1);
    connect(ScrollBar1_, &QScrollBar::valueChanged, this,
            [this] { Guarded([&] { ScrollBar1Change(); }); });

    auto* groupN = new QGroupBox(U("ファイル"), frame);
    groupN->setObjectName(QStringLiteral("GroupBoxN"));
    groupN->setGeometry(8, 95, 483, 43);
    auto* chooseN = FlatButton(groupN, "SpeedButtonN", 8, 15, 23, 22, "画像の選択",
                               static_cast<int>(TGlyph::Picture));
    connect(chooseN, &QToolButton::clicked, this, [this] { Guarded([&] { SpeedButtonNClick(); }); });
    LabelN_ = new QLabel(groupN);
    LabelN_->setObjectName(QStringLiteral("LabelN"));
    LabelN_->setGeometry(50, 12, 351, 25);
    LabelN_->setWordWrap(true);
    LabelN_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    CheckBoxN_ = new QCheckBox(groupN);
    CheckBoxN_->setObjectName(QStringLiteral("CheckBoxN"));
    CheckBoxN_->setGeometry(412, 15, 18, 20);
    Bind(CheckBoxN_);
    auto* label6 = new QLabel(U("フォルダで指定"), groupN);
    label6->setObjectName(QStringLiteral("Label6"));
    label6->setGeometry(433, 11, 45, 25);
    label6->setWordWrap(true);
}

void TSetForm::BuildPageBasic(QWidget* page)
{
    static const int lefts[6] = {41, 114, 188, 261, 335, 409};
    static const int weekdayLefts[7] = {41, 102, 163, 225, 286, 347, 409};
    for (int g = 0; g < GroupCount; ++g) {
        const TGroupDef& def = GroupDefs()[static_cast<std::size_t>(g)];
        auto* frame = new QGroupBox(U(def.Caption), page);
        frame->setObjectName(U(def.Frame));
        frame->setGeometry(def.Geometry);
        auto& boxes = Boxes_[static_cast<std::size_t>(g)];
        for (int i = 0; i < def.Count; ++i) {
            auto* box = new QCheckBox(BoxCaption(g, i), frame);
            box->setObjectName(QStringLiteral("%1%2").arg(U(def.BoxName)).arg(i));
            const int row = g == GroupWeekdays ? 0 : i / 6;
            const int left = g == GroupWeekdays ? weekdayLefts[i] : lefts[i % 6];
            box->setGeometry(left, def.RowTops[static_cast<std::size_t>(row)], def.BoxSize.width(),
                             def.BoxSize.height());
            Bind(box);
            boxes.push_back(box);
        }
        const int top = std::max(6, (def.Geometry.height() - 22) / 2 + 3);
        auto* toggle = FlatButton(frame, def.Toggle, 8, top, 23, 22, "全てON/OFF",
                                  static_cast<int>(TGlyph::Toggle));
        connect(toggle, &QToolButton::clicked, this, [this, g] { Guarded([&] { ToggleGroup(g); }); });
    }
}

void TSetForm::BuildPageExtended(QWidget* page)
{
    QStringList modes{U("拡大"), U("全面"), U("並べる")};
    modes << PositionItems();
    RadioGroupSw_ = new TRadioGroup(U("表示"), modes, 4, page);
    RadioGroupSw_->setObjectName(QStringLiteral("RadioGroupSw"));
    RadioGroupSw_->setGeometry(2, 2, 483, 67);
    connect(RadioGroupSw_, &TRadioGroup::ItemSelected, this, [this](int index) {
        // Written at once, without a whole store.
        Schedule_.Entries[static_cast<std::size_t>(SelectedEntry_)].Layout =
            static_cast<std::uint8_t>(index);
    });

    auto* groupBc = new QGroupBox(U("背景(色)"), page);
    groupBc->setObjectName(QStringLiteral("GroupBoxBc"));
    groupBc->setGeometry(2, 71, 483, 45);
    auto* bc = FlatButton(groupBc, "SpeedButtonBc", 8, 14, 23, 22, "背景色の選択",
                          static_cast<int>(TGlyph::Color));
    connect(bc, &QToolButton::clicked, this, [this] { Guarded([&] { SpeedButtonBcClick(); }); });
    ShapeBc_ = new TShape(groupBc);
    ShapeBc_->setObjectName(QStringLiteral("ShapeBc"));
    ShapeBc_->setGeometry(49, 14, 48, 22);

    QStringList calculator{QString()};
    calculator << PositionItems();
    for (int k = 0; k < 2; ++k) {
        const QString ex = QStringLiteral("Ex%1").arg(k + 1);
        auto name = [&](const char* kind, const char* suffix = "") {
            return U(kind) + ex + U(suffix);
        };
        auto* frame = new QGroupBox(k == 0 ? U("追加画像 A") : U("追加画像 B"), page);
        frame->setObjectName(name("GroupBox"));
        frame->setGeometry(2, k == 0 ? 118 : 190, 483, 69);
        TOverlayControls& o = Overlays_[static_cast<std::size_t>(k)];
        o.Image = new TImage(frame);
        o.Image->setObjectName(name("Image"));
        o.Image->setGeometry(12, 19, 40, 40);
        auto* choose = FlatButton(frame, "", 61, 14, 23, 26, "画像の選択",
                                  static_cast<int>(TGlyph::Picture));
        choose->setObjectName(name("SpeedButton"));
        connect(choose, &QToolButton::clicked, this,
                [this, k] { Guarded([&] { SpeedButtonEx1Click(k, false); }); });
        auto* remove = FlatButton(frame, "", 61, 40, 23, 22, "消去", static_cast<int>(TGlyph::Delete));
        remove->setObjectName(name("SpeedButton", "D"));
        connect(remove, &QToolButton::clicked, this,
                [this, k] { Guarded([&] { SpeedButtonEx1Click(k, true); }); });
        o.Label = new QLabel(frame);
        o.Label->setObjectName(name("Label"));
        o.Label->setGeometry(102, 12, 368, 25);
        o.Label->setWordWrap(true);
        o.Transparent = new QCheckBox(U("透過"), frame);
        o.Transparent->setObjectName(name("CheckBox"));
        o.Transparent->move(101, 42);
        o.Transparent->adjustSize();
        Bind(o.Transparent);
        MakeLabel(frame, "", 166, 44, U("左"))->setObjectName(name("Label", "x"));
        o.EditX = new QLineEdit(frame);
        o.EditX->setObjectName(name("Edit", "x"));
        o.EditX->setGeometry(181, 40, 35, 20);
        o.EditX->setReadOnly(true);
        o.UpDownX = new TUpDown(frame, o.EditX);
        o.UpDownX->setObjectName(name("UpDown", "x"));
        o.UpDownX->setGeometry(216, 40, 17, 20);
        MakeLabel(frame, "", 245, 44, U("上"))->setObjectName(name("Label", "y"));
        o.EditY = new QLineEdit(frame);
        o.EditY->setObjectName(name("Edit", "y"));
        o.EditY->setGeometry(260, 40, 35, 20);
        o.EditY->setReadOnly(true);
        o.UpDownY = new TUpDown(frame, o.EditY);
        o.UpDownY->setObjectName(name("UpDown", "y"));
        o.UpDownY->setGeometry(295, 40, 17, 20);
        for (TUpDown* u : {o.UpDownX, o.UpDownY})
            connect(u, &TUpDown::Released, this, [this] { Guarded([&] { StoreSelected(); }); });
        MakeLabel(frame, "", 323, 44, U("座標計算"))->setObjectName(name("Label", "Calc"));
        o.Calculator = MakeList(frame, "", QRect(377, 40, 57, 20), calculator);
        o.Calculator->setObjectName(name("ComboBox"));
        connect(o.Calculator, &QComboBox::activated, this,
                [this, k](int item) { Guarded([&] { ComboBoxEx1Change(k, item); }); });
    }

    auto* cal = new QGroupBox(U("カレンダー"), page);
    cal->setObjectName(QStringLiteral("GroupBoxCalendar"));
    cal->setGeometry(2, 261, 483, 55);
    CheckBoxCalendar_ = new QCheckBox(cal);
    CheckBoxCalendar_->setObjectName(QStringLiteral("CheckBoxCalendar"));
    CheckBoxCalendar_->move(13, 22);
    CheckBoxCalendar_->resize(18, 17);
    Bind(CheckBoxCalendar_);
    MakeLabel(cal, "LabelCalendar", 51, 26, U("位置"));
    ComboBoxCalendar_ = MakeList(cal, "ComboBoxCalendar", QRect(81, 22, 58, 20), PositionItems());
    MakeLabel(cal, "LabelCalendarS", 151, 26, U("大きさ"));
    ComboBoxCalendarS_ =
        MakeList(cal, "ComboBoxCalendarS", QRect(188, 22, 58, 20), {U("小"), U("中"), U("大")});
    MakeLabel(cal, "LabelCalendarC", 263, 26, U("色"));
    ComboBoxCalendarC_ = MakeList(cal, "ComboBoxCalendarC", QRect(284, 22, 97, 20),
                                  {U("赤＆黒"), U("赤＆白"), U("赤＆黒＆枠"), U("赤＆白＆枠")});
    for (QComboBox* c : {ComboBoxCalendar_, ComboBoxCalendarS_, ComboBoxCalendarC_})
        connect(c, &QComboBox::activated, this, [this] { Guarded([&] { StoreSelected(); }); });
}

void TSetForm::BuildPageTricks(QWidget* page)
{
    auto* tx = new QGroupBox(U("文字"), page);
    tx->setObjectName(QStringLiteral("GroupBoxTx"));
    tx->setGeometry(2, 2, 483, 76);
    EditTx_ = new QLineEdit(tx);
    EditTx_->setObjectName(QStringLiteral("EditTx"));
    EditTx_->setGeometry(8, 14, 465, 24);
    Bind(EditTx_);
    SpeedButtonTx_ = FlatButton(tx, "SpeedButtonTx", 8, 44, 90, 24, "文字フォントの選択",
                                static_cast<int>(TGlyph::Font));
    SpeedButtonTx_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(SpeedButtonTx_, &QToolButton::clicked, this,
            [this] { Guarded([&] { SpeedButtonTxClick(); }); });
    MakeLabel(tx, "LabelTx", 115, 51, U("位置"));
    ComboBoxTx_ = MakeList(tx, "ComboBoxTx", QRect(146, 45, 58, 20), PositionItems());
    connect(ComboBoxTx_, &QComboBox::activated, this, [this] { Guarded([&] { StoreSelected(); }); });
    CheckBoxTx_ = new QCheckBox(U("枠を付ける"), tx);
    CheckBoxTx_->setObjectName(QStringLiteral("CheckBoxTx"));
    CheckBoxTx_->move(228, 48);
    CheckBoxTx_->adjustSize();
    Bind(CheckBoxTx_);
    auto* txc = FlatButton(tx, "SpeedButtonTxC", 312, 45, 23, 22, "枠色の選択",
                           static_cast<int>(TGlyph::Color));
    connect(txc, &QToolButton::clicked, this, [this] { Guarded([&] { SpeedButtonTxCClick(); }); });
    ShapeTx_ = new TShape(tx);
    ShapeTx_->setObjectName(QStringLiteral("ShapeTx"));
    ShapeTx_->setGeometry(341, 45, 24, 22);

    auto* waza = new QGroupBox(U("裏技"), page);
    waza->setObjectName(QStringLiteral("GroupBoxWaza"));
    waza->setGeometry(1, 78, 483, 73);
    CheckBoxAdult_ = new QCheckBox(U("プログラム終了、ウィンドウズ終了時に壁紙を消去する"), waza);
    CheckBoxAdult_->setObjectName(QStringLiteral("CheckBoxAdult"));
    CheckBoxAdult_->setGeometry(12, 20, 453, 17);
    Bind(CheckBoxAdult_);
    CheckBoxReload_ = new QCheckBox(U("画像指定が無い場合に既存の壁紙を再ロードする"), waza);
    CheckBoxReload_->setObjectName(QStringLiteral("CheckBoxReload"));
    CheckBoxReload_->setGeometry(12, 44, 457, 17);
    Bind(CheckBoxReload_);

    auto* etc = new QGroupBox(U("その他"), page);
    etc->setObjectName(QStringLiteral("GroupBoxEtc"));
    etc->setGeometry(1, 155, 483, 73);
    SpeedButtonSound_ = FlatButton(etc, "SpeedButtonSound", 8, 15, 23, 22, "音声(Wave)ファイルの選択",
                                   static_cast<int>(TGlyph::Sound));
    connect(SpeedButtonSound_, &QToolButton::clicked, this,
            [this] { Guarded([&] { SpeedButtonSoundClick(); }); });
    EditSound_ = new QLineEdit(etc);
    EditSound_->setObjectName(QStringLiteral("EditSound"));
    EditSound_->setGeometry(48, 20, 422, 20);
    EditSound_->setFrame(false);
    Bind(EditSound_);
    auto* exe = FlatButton(etc, "SpeedButtonExe", 8, 43, 23, 22, "起動ファイルの指定",
                           static_cast<int>(TGlyph::Program));
    connect(exe, &QToolButton::clicked, this, [this] { Guarded([&] { SpeedButtonExeClick(); }); });
    EditExe_ = new QLineEdit(etc);
    EditExe_->setObjectName(QStringLiteral("EditExe"));
    EditExe_->setGeometry(48, 49, 422, 17);
    EditExe_->setFrame(false);
    Bind(EditExe_);

    // Text that arrives without a key release of its own (an input method's
    // commit, a paste) is stored as it changes.
    for (QLineEdit* e : {EditTx_, EditSound_, EditExe_})
        connect(e, &QLineEdit::textEdited, this, [this] { Guarded([&] { StoreSelected(); }); });
}

void TSetForm::BuildPageGuide(QWidget* page)
{
    RadioGroupOp_ = new TRadioGroup(U("起動オプション"), {U("常駐"), U("起動後終了")}, 2, page);
    RadioGroupOp_->setObjectName(QStringLiteral("RadioGroupOp"));
    RadioGroupOp_->setGeometry(2, 2, 483, 33);
    connect(RadioGroupOp_, &TRadioGroup::ItemSelected, this,
            [this](int index) { Schedule_.RunMode = static_cast<std::uint8_t>(index); });
    RadioGroupCpu_ = new TRadioGroup(U("CPUの監視"),
                                     {U("監視しない"), U("負荷が５０％以上なら壁紙を変更しない")}, 2, page);
    RadioGroupCpu_->setObjectName(QStringLiteral("RadioGroupCpu"));
    RadioGroupCpu_->setGeometry(2, 37, 483, 33);
    connect(RadioGroupCpu_, &TRadioGroup::ItemSelected, this,
            [this](int index) { Schedule_.CpuCheck = static_cast<std::uint8_t>(index); });

    auto* help = new QGroupBox(U("ヘルプ"), page);
    help->setObjectName(QStringLiteral("GroupBoxH"));
    help->setGeometry(2, 72, 483, 204);
    auto link = [&](const char* name, int y, const char* text) {
        auto* l = new TLinkLabel(U(text), help);
        l->setObjectName(U(name));
        l->move(18, y);
        l->setCursor(Qt::PointingHandCursor);
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 204));
        l->setPalette(pal);
        l->adjustSize();
        return l;
    };
    connect(link("LabelH", 70, "ヘルプ"), &TLinkLabel::Clicked, this,
            [this] { Guarded([&] { LabelHClick(); }); });
    connect(link("LabelM", 102, "メール"), &TLinkLabel::Clicked, this,
            [this] { Guarded([&] { LabelV4Click(); }); });
    MemoH_ = new QPlainTextEdit(help);
    MemoH_->setObjectName(QStringLiteral("MemoH"));
    MemoH_->setGeometry(72, 13, 403, 182);
    MemoH_->setReadOnly(true);
    MemoH_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette memo = MemoH_->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::Button));
    MemoH_->setPalette(memo);
    QFont gothic(U(GothicFamily));
    gothic.setPixelSize(PixelSizeForPoints(9));
    MemoH_->setFont(gothic);

    auto* version = new QGroupBox(U("バージョン"), page);
    version->setObjectName(QStringLiteral("GroupBoxV"));
    version->setGeometry(2, 278, 483, 39);
    LabelV1_ = MakeLabel(version, "LabelV1", 16, 18, QString());
    MakeLabel(version, "LabelV3", 292, 18, U(VersionNote));
}

void TSetForm::BuildBottomRow()
{
    auto* allClear = FlatButton(this, "SpeedButtonAllClear", 6, 500, 32, 26, "全て初期化",
                                static_cast<int>(TGlyph::AllClear));
    connect(allClear, &QToolButton::clicked, this,
            [this] { Guarded([&] { SpeedButtonAllClearClick(); }); });
    auto* test = FlatButton(this, "SpeedButtonTest", 176, 500, 161, 26, nullptr,
                            static_cast<int>(TGlyph::Preview));
    test->setText(U("動作確認"));
    test->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(test, &QToolButton::clicked, this, [this] { Guarded([&] { SpeedButtonTestClick(); }); });
    auto* ret = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), U("更新"), this);
    ret->setObjectName(QStringLiteral("BitBtnReturn"));
    ret->setGeometry(338, 500, 163, 26);
    connect(ret, &QPushButton::clicked, this, [this] { close(); });
}

void TSetForm::BuildHelpers()
{
    auto fileDialog = [&](const char* name, const char* title, const QStringList& filters) {
        auto* d = new TFileDialog(this, U(title));
        d->setObjectName(U(name));
        d->setFileMode(QFileDialog::ExistingFile);
        d->setAcceptMode(QFileDialog::AcceptOpen);
        d->setNameFilters(filters);
        d->setSizeGripEnabled(true);
        return d;
    };
    OpenDialog1_ = fileDialog("OpenDialog1", "壁紙指定", {U("画像 (*.bmp *.jpg *.jpeg)"), U("全て (*)")});
    OpenDialog2_ = fileDialog("OpenDialog2", "音声指定",
                              {U("音声ファイル (*.wav *.mp3 *.mid *.wma)"),
                               U("動画ファイル (*.mpg *.wmv)"), U("全て (*)")});
    OpenDialog3_ = fileDialog("OpenDialog3", "プログラム指定", {U("プログラム (*.exe)"), U("全て (*)")});
    ColorDialog1_ = new QColorDialog(Qt::black, this);
    ColorDialog1_->setObjectName(QStringLiteral("ColorDialog1"));
    FontDialog1_ = new TFontDialog(this);

    PopupMenu1_ = new QMenu(this);
    PopupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* play = PopupMenu1_->addAction(U("再生"));
    play->setObjectName(QStringLiteral("N1"));
    connect(play, &QAction::triggered, this, [this] { Guarded([&] { N1Click(); }); });
    QAction* stop = PopupMenu1_->addAction(U("停止"));
    stop->setObjectName(QStringLiteral("N2"));
    connect(stop, &QAction::triggered, this, [this] { Guarded([&] { N2Click(); }); });
    SpeedButtonSound_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SpeedButtonSound_, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        PopupMenu1_->popup(SpeedButtonSound_->mapToGlobal(at));
    });
}

void TSetForm::FormCreate()
{
    // A file that exists but cannot be read is reported; the window then
    // opens on what could be set up, and the close asks before replacing it.
    try {
        Schedule_.LoadSchedule();
    } catch (const std::exception& e) {
        LoadFailed_ = true;
        for (TWallEntry& entry : Schedule_.Entries)
            ClearEntry(entry);
        ClearEntry(Schedule_.LastEntry);
        ShowError(U("「%1」を読み込めませんでした。\n%2")
                      .arg(QString::fromStdString(Schedule_.DataFile()), MessageOf(e)));
    }
    RadioGroupOp_->SetItemIndex(Schedule_.RunMode);
    RadioGroupCpu_->SetItemIndex(Schedule_.CpuCheck);
    SelectedPanel_ = 0;
    SelectedEntry_ = 0;
    Guarded([&] { ScrollBar1Change(); });
    LoadReadMe();
    LabelV1_->setText(U(VersionText) + U(TOKINOE_VERSION));
    LabelV1_->adjustSize();
}

void TSetForm::LoadReadMe()
{
    // The document may be spelt in any letter case.
    const QDir folder(QString::fromStdString(Schedule_.ProgramFolder()));
    QString found;
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (name.compare(U(ReadMeFileName), Qt::CaseInsensitive) == 0) {
            found = folder.filePath(name);
            break;
        }
    }
    if (found.isEmpty())
        return;
    QFile file(found);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromStdString(Utf8FromCp932(bytes.toStdString()));
    MemoH_->setPlainText(text);
}

void TSetForm::ScrollBar1Change()
{
    const int p = ScrollBar1_->value();
    QStringList failures;
    for (int n = 0; n < 6; ++n) {
        const int e = p + n;
        TPanel* panel = Panels_[static_cast<std::size_t>(n)];
        panel->SetCaption(QString::number(e + 1));
        panel->SetColor(palette().color(QPalette::Button));
        QImage thumb;
        try {
            thumb = Thumbnails_.Thumbnail(
                Utf8FromCp932(Schedule_.Entries[static_cast<std::size_t>(e)].ImagePath.Bytes()));
        } catch (const std::exception& error) {
            // The strip goes on; the entry shows its number instead.
            failures << MessageOf(error);
        }
        Images_[static_cast<std::size_t>(n)]->SetPicture(thumb);
    }
    if (SelectedEntry_ < p) {
        SelectedEntry_ = p;
        SelectedPanel_ = 0;
    } else if (SelectedEntry_ > p + 5) {
        SelectedEntry_ = p + 5;
        SelectedPanel_ = 5;
    } else {
        SelectedPanel_ = SelectedEntry_ - p;
    }
    Panels_[static_cast<std::size_t>(SelectedPanel_)]->SetColor(QColor(255, 0, 0));
    ShowEntry(SelectedEntry_);
    if (!failures.isEmpty())
        ShowError(failures.join(QLatin1Char('\n')));
}

void TSetForm::Image0Click(int tag)
{
    Panels_[static_cast<std::size_t>(SelectedPanel_)]->SetColor(palette().color(QPalette::Button));
    SelectedPanel_ = tag;
    SelectedEntry_ = tag + ScrollBar1_->value();
    Panels_[static_cast<std::size_t>(SelectedPanel_)]->SetColor(QColor(255, 0, 0));
    ShowEntry(SelectedEntry_);
}

void TSetForm::SpeedButtonBackClick()
{
    const int s = SelectedEntry_;
    if (s == 0)
        return;
    std::swap(Schedule_.Entries[static_cast<std::size_t>(s - 1)],
              Schedule_.Entries[static_cast<std::size_t>(s)]);
    SelectedEntry_ = s - 1;
    if (--SelectedPanel_ < 0) {
        SelectedPanel_ = 0;
        const QSignalBlocker quiet(ScrollBar1_);
        ScrollBar1_->setValue(ScrollBar1_->value() - 1);
    }
    ScrollBar1Change();
}

void TSetForm::SpeedButtonNextClick()
{
    const int s = SelectedEntry_;
    if (s >= EntryCount - 1)
        return;
    std::swap(Schedule_.Entries[static_cast<std::size_t>(s)],
              Schedule_.Entries[static_cast<std::size_t>(s + 1)]);
    SelectedEntry_ = s + 1;
    if (++SelectedPanel_ > 5) {
        SelectedPanel_ = 5;
        if (ScrollBar1_->value() < ScrollBar1_->maximum()) {
            const QSignalBlocker quiet(ScrollBar1_);
            ScrollBar1_->setValue(ScrollBar1_->value() + 1);
        }
    }
    ScrollBar1Change();
}

void TSetForm::SpeedButtonClearClick()
{
    ClearEntry(Schedule_.Entries[static_cast<std::size_t>(SelectedEntry_)]);
    ScrollBar1Change();
}

void TSetForm::SpeedButtonAllClearClick()
{
    if (Dialogs_->ConfirmAllClear(this))
        for (TWallEntry& e : Schedule_.Entries)
            ClearEntry(e);
    ScrollBar1Change();
}

void TSetForm::ShowEntry(int index)
{
    const TWallEntry& e = Schedule_.Entries.at(static_cast<std::size_t>(index));
    LabelN_->setText(TextOf(e.ImagePath));
    CheckBoxN_->setChecked(e.ByFolder != 0);
    for (int g = 0; g < GroupCount; ++g) {
        const std::uint32_t mask = MaskOf(e, g);
        const auto& boxes = Boxes_[static_cast<std::size_t>(g)];
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->setChecked((mask >> i) & 1U);
    }
    // Selecting the display mode writes the same value back.
    RadioGroupSw_->SetItemIndex(e.Layout);
    ShapeBc_->SetBrushColor(ColorFromRef(e.BackColor));

    QStringList failures;
    const TOverlay* overlays[2] = {&e.OverlayA, &e.OverlayB};
    for (int k = 0; k < 2; ++k) {
        const TOverlay& src = *overlays[k];
        TOverlayControls& o = Overlays_[static_cast<std::size_t>(k)];
        o.Label->setText(TextOf(src.Path));
        o.UpDownX->SetPosition(src.X);
        o.UpDownY->SetPosition(src.Y);
        o.Transparent->setChecked(src.Transparent != 0);
        try {
            ShowOverlayPicture(k, o.Label->text());
        } catch (const std::exception& error) {
            o.Image->SetPicture({});
            failures << MessageOf(error);
        }
        o.Calculator->setCurrentIndex(0);
    }

    SpeedButtonTx_->setText(QStringLiteral("size%1").arg(e.FontSize));
    ShowTyped(EditTx_, TextOf(e.CaptionText));
    SetCaptionFont(TextOf(e.FontName), e.FontStyle, ColorFromRef(e.FontColor));
    EditTx_->setProperty("Tag", static_cast<int>(e.FontSize));
    ShowIndex(ComboBoxTx_, e.CaptionPos);
    CheckBoxTx_->setChecked(e.Outline != 0);
    ShapeTx_->SetBrushColor(ColorFromRef(e.OutlineColor));
    CheckBoxCalendar_->setChecked(e.CalendarOn != 0);
    ShowIndex(ComboBoxCalendar_, e.CalendarPos);
    ShowIndex(ComboBoxCalendarS_, e.CalendarSize);
    ShowIndex(ComboBoxCalendarC_, e.CalendarColors);
    CheckBoxAdult_->setChecked(e.EraseOnExit != 0);
    CheckBoxReload_->setChecked(e.ReloadCurrent != 0);
    ShowTyped(EditSound_, TextOf(e.SoundPath));
    ShowTyped(EditExe_, TextOf(e.ProgramPath));
    if (!failures.isEmpty())
        ShowError(failures.join(QLatin1Char('\n')));
}

void TSetForm::SetCaptionFont(const QString& family, std::uint8_t style, const QColor& color)
{
    // The box always shows the caption at 12 points; the chosen size lives in
    // its Tag and on the font button.
    EditTx_->setFont(MakeFont(family, 12, style));
    QPalette pal = EditTx_->palette();
    pal.setColor(QPalette::Text, color);
    // White text stays readable on black.
    const bool white = color.red() == 255 && color.green() == 255 && color.blue() == 255;
    pal.setColor(QPalette::Base, white ? Qt::black : Qt::white);
    EditTx_->setPalette(pal);
}

void TSetForm::StoreEntry(int index)
{
    TWallEntry& e = Schedule_.Entries.at(static_cast<std::size_t>(index));
    QStringList refused;
    bool ok = true;

    StoreText(e.ImagePath, LabelN_->text(), "画像ファイル名", refused, ok);
    if (!ok)
        LabelN_->setText(TextOf(e.ImagePath));
    e.ByFolder = CheckBoxN_->isChecked() ? 1 : 0;
    for (int g = 0; g < GroupCount; ++g) {
        std::uint32_t mask = 0;
        const auto& boxes = Boxes_[static_cast<std::size_t>(g)];
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i]->isChecked())
                mask |= 1U << i;
        SetMask(e, g, mask);
    }
    if (RadioGroupSw_->ItemIndex() >= 0)
        e.Layout = static_cast<std::uint8_t>(RadioGroupSw_->ItemIndex());
    e.BackColor = RefFromColor(ShapeBc_->BrushColor());

    TOverlay* overlays[2] = {&e.OverlayA, &e.OverlayB};
    const char* overlayNames[2] = {"追加画像 A", "追加画像 B"};
    for (int k = 0; k < 2; ++k) {
        TOverlay& dst = *overlays[k];
        TOverlayControls& o = Overlays_[static_cast<std::size_t>(k)];
        StoreText(dst.Path, o.Label->text(), overlayNames[k], refused, ok);
        if (!ok)
            o.Label->setText(TextOf(dst.Path));
        dst.X = static_cast<std::uint16_t>(o.UpDownX->Position());
        dst.Y = static_cast<std::uint16_t>(o.UpDownY->Position());
        dst.Transparent = o.Transparent->isChecked() ? 1 : 0;
    }

    StoreTyped(e.CaptionText, EditTx_, "文字", refused);
    const QFont font = EditTx_->font();
    StoreText(e.FontName, font.family(), "フォント名", refused, ok);
    e.FontColor = RefFromColor(EditTx_->palette().color(QPalette::Text));
    e.FontSize = static_cast<std::uint8_t>(std::clamp(EditTx_->property("Tag").toInt(), 0, 255));
    e.CaptionPos = StoredIndex(ComboBoxTx_, e.CaptionPos);
    e.FontStyle = static_cast<std::uint8_t>((font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) |
                                            (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0));
    if (!ok)
        SetCaptionFont(TextOf(e.FontName), e.FontStyle, ColorFromRef(e.FontColor));
    e.Outline = CheckBoxTx_->isChecked() ? 1 : 0;
    e.OutlineColor = RefFromColor(ShapeTx_->BrushColor());
    e.CalendarOn = CheckBoxCalendar_->isChecked() ? 1 : 0;
    e.CalendarPos = StoredIndex(ComboBoxCalendar_, e.CalendarPos);
    e.CalendarSize = StoredIndex(ComboBoxCalendarS_, e.CalendarSize);
    e.CalendarColors = StoredIndex(ComboBoxCalendarC_, e.CalendarColors);
    e.EraseOnExit = CheckBoxAdult_->isChecked() ? 1 : 0;
    e.ReloadCurrent = CheckBoxReload_->isChecked() ? 1 : 0;
    StoreTyped(e.SoundPath, EditSound_, "音声ファイル名", refused);
    StoreTyped(e.ProgramPath, EditExe_, "起動ファイル名", refused);
    if (!refused.isEmpty())
        throw TEncodingError(refused.join(QLatin1Char('\n')).toStdString());
}

void TSetForm::StoreSelected()
{
    StoreEntry(SelectedEntry_);
}

bool TSetForm::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if ((type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease) &&
        std::find(Bound_.begin(), Bound_.end(), watched) != Bound_.end()) {
        // The control acts on the release first (a check box toggles on it,
        // by mouse or by the space bar), then the entry takes what it shows.
        QPointer<QObject> alive(watched);
        watched->event(event);
        if (alive)
            Guarded([&] { StoreSelected(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TSetForm::ToggleGroup(int group)
{
    auto& boxes = Boxes_[static_cast<std::size_t>(group)];
    const bool anyTicked =
        std::any_of(boxes.begin(), boxes.end(), [](QCheckBox* b) { return b->isChecked(); });
    for (QCheckBox* b : boxes)
        b->setChecked(!anyTicked);
    StoreSelected();
}

const TWallEntry& TSetForm::Selected() const
{
    return Schedule_.Entries[static_cast<std::size_t>(SelectedEntry_)];
}

std::optional<QString> TSetForm::ChooseFile(QFileDialog* dialog, const QString& current)
{
    // `current` is the entry's own path, which may have moved on from what
    // the page shows: the preview turns the pictures of folder entries.
    if (FileExists(current))
        dialog->selectFile(current);
    return Dialogs_->ChooseFile(*dialog);
}

void TSetForm::SpeedButtonNClick()
{
    const std::optional<QString> chosen = ChooseFile(OpenDialog1_, TextOf(Selected().ImagePath));
    if (!chosen)
        return;
    if (const auto refusal = Unrepresentable(*chosen, "画像ファイル名", PathCapacity)) {
        ShowError(*refusal);
        return;
    }
    // A picture that cannot be decoded is reported and not taken.
    const QImage thumb = Thumbnails_.Thumbnail(chosen->toStdString());
    LabelN_->setText(*chosen);
    Images_[static_cast<std::size_t>(SelectedPanel_)]->SetPicture(thumb);
    StoreSelected();
}

void TSetForm::ShowOverlayPicture(int overlay, const QString& path)
{
    TImage* image = Overlays_[static_cast<std::size_t>(overlay)].Image;
    if (!FileExists(path)) {
        image->SetPicture({});
        return;
    }
    const QImage picture = Pictures_.LoadShown(path.toStdString());
    if (picture.isNull()) {
        image->SetPicture({});  // its error was shown when it first failed
        return;
    }
    image->SetPicture(picture.scaled(image->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    image->SetNaturalSize(picture.size());
}

void TSetForm::SpeedButtonEx1Click(int overlay, bool remove)
{
    TOverlayControls& o = Overlays_[static_cast<std::size_t>(overlay)];
    if (remove) {
        o.Label->clear();
        o.Transparent->setChecked(false);
        o.UpDownX->SetPosition(0);
        o.UpDownY->SetPosition(0);
        o.Calculator->setCurrentIndex(0);
        o.Image->SetPicture({});
        StoreSelected();
        return;
    }
    const TOverlay& current = overlay == 0 ? Selected().OverlayA : Selected().OverlayB;
    const std::optional<QString> chosen = ChooseFile(OpenDialog1_, TextOf(current.Path));
    if (!chosen)
        return;
    if (const auto refusal = Unrepresentable(*chosen, overlay == 0 ? "追加画像 A" : "追加画像 B", PathCapacity)) {
        ShowError(*refusal);
        return;
    }
    // Decoded before anything changes, so a picture the composer could not
    // draw never reaches the entry.
    (void)Pictures_.Load(chosen->toStdString());
    o.Label->setText(*chosen);
    StoreSelected();
    ShowOverlayPicture(overlay, *chosen);
}

void TSetForm::ComboBoxEx1Change(int overlay, int item)
{
    TOverlayControls& o = Overlays_[static_cast<std::size_t>(overlay)];
    const int sw = ScreenSize_.width();
    const int sh = ScreenSize_.height();
    const QSize picture = o.Image->Empty() ? QSize(0, 0) : o.Image->NaturalSize();
    const int pw = picture.width();
    const int ph = picture.height();
    int x = 0;
    int y = 0;
    if (item >= 1 && item <= 9) {
        const int index = item - 1;
        switch (index / 3) {
        case 0: x = 0; break;
        case 1: x = (sw - pw) / 2; break;
        default: x = sw - pw; break;
        }
        switch (index % 3) {
        case 0: y = 0; break;
        case 1: y = (sh - ph) / 2; break;
        default: y = sh - ph; break;
        }
    }
    o.UpDownX->SetPosition(x);  // limited to 0..2000
    o.UpDownY->SetPosition(y);
    StoreSelected();
}

void TSetForm::SpeedButtonBcClick()
{
    if (const auto c = Dialogs_->ChooseColor(*ColorDialog1_)) {
        ShapeBc_->SetBrushColor(*c);
        StoreSelected();
    }
}

void TSetForm::SpeedButtonTxCClick()
{
    if (const auto c = Dialogs_->ChooseColor(*ColorDialog1_)) {
        ShapeTx_->SetBrushColor(*c);
        StoreSelected();
    }
}

void TSetForm::SpeedButtonTxClick()
{
    // The dialog opens on the caption's own font, so that OK without a
    // change keeps it as stored.
    const TWallEntry& e = Selected();
    FontDialog1_->SetChoice({TextOf(e.FontName), e.FontSize, e.FontStyle, ColorFromRef(e.FontColor)});
    const std::optional<TFontChoice> chosen = Dialogs_->ChooseFont(*FontDialog1_);
    if (!chosen)
        return;
    if (const auto refusal = Unrepresentable(chosen->Family, "フォント名", FontNameCapacity)) {
        ShowError(*refusal);
        return;
    }
    // The size is one byte in the record.
    const int points = std::clamp(chosen->Points, 0, 255);
    SpeedButtonTx_->setText(QStringLiteral("size%1").arg(points));
    SetCaptionFont(chosen->Family, chosen->Style, chosen->Color);
    EditTx_->setProperty("Tag", points);
    StoreSelected();
}

void TSetForm::SpeedButtonSoundClick()
{
    const std::optional<QString> chosen = ChooseFile(OpenDialog2_, TextOf(Selected().SoundPath));
    if (!chosen)
        return;
    if (const auto refusal = Unrepresentable(*chosen, "音声ファイル名", PathCapacity)) {
        ShowError(*refusal);
        return;
    }
    EditSound_->setText(*chosen);
    StoreSelected();
}

void TSetForm::SpeedButtonExeClick()
{
    const std::optional<QString> chosen = ChooseFile(OpenDialog3_, TextOf(Selected().ProgramPath));
    if (!chosen)
        return;
    if (const auto refusal = Unrepresentable(*chosen, "起動ファイル名", PathCapacity)) {
        ShowError(*refusal);
        return;
    }
    EditExe_->setText(*chosen);
    StoreSelected();
}

std::string TSetForm::SelectedSoundPath() const
{
    return Utf8FromCp932(Schedule_.Entries[static_cast<std::size_t>(SelectedEntry_)].SoundPath.Bytes());
}

void TSetForm::N1Click()
{
    const std::string sound = SelectedSoundPath();
    TFileStamp stamp;
    if (!StampOf(sound, stamp))
        return;
    if (!MediaPlayer1_) {
        MediaPlayer1_ = new QMediaPlayer(this);
        MediaPlayer1_->setObjectName(QStringLiteral("MediaPlayer1"));
        MediaPlayer1_->setProperty("Tag", 0);
        AudioOutput_ = new QAudioOutput(this);
        MediaPlayer1_->setAudioOutput(AudioOutput_);
        connect(MediaPlayer1_, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) {
                    if (status == QMediaPlayer::EndOfMedia)
                        Guarded([&] { MediaPlayer1Notify(); });
                });
        connect(MediaPlayer1_, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& message) {
                    MediaPlayer1_->stop();
                    MediaPlayer1_->setSource(QUrl());
                    MediaPlayer1_->setProperty("Tag", 0);
                    ShowError(message);
                });
    }
    MediaPlayer1_->stop();
    MediaPlayer1_->setSource(QUrl::fromLocalFile(QString::fromStdString(sound)));
    MediaPlayer1_->setPosition(0);
    MediaPlayer1_->play();
    MediaPlayer1_->setProperty("Tag", 1);
}

void TSetForm::N2Click()
{
    TFileStamp stamp;
    if (!MediaPlayer1_ || !StampOf(SelectedSoundPath(), stamp) ||
        MediaPlayer1_->property("Tag").toInt() != 1)
        return;
    MediaPlayer1_->stop();
    MediaPlayer1_->setSource(QUrl());
    MediaPlayer1_->setProperty("Tag", 0);
}

void TSetForm::MediaPlayer1Notify()
{
    TFileStamp stamp;
    if (!MediaPlayer1_ || !StampOf(SelectedSoundPath(), stamp) ||
        MediaPlayer1_->property("Tag").toInt() != 1)
        return;
    MediaPlayer1_->setSource(QUrl());
    MediaPlayer1_->setProperty("Tag", 0);
}

void TSetForm::LabelHClick()
{
    OpenWithDesktop(QUrl::fromLocalFile(QString::fromStdString(Schedule_.ProgramFolder()) + U(HelpFileName)),
                    U("ヘルプ「%1」を開けませんでした。").arg(U(HelpFileName)));
}

void TSetForm::LabelV4Click()
{
    OpenWithDesktop(QUrl(U("mailto:") + U(ContactAddress)), U("メールを作成できませんでした。"));
}

void TSetForm::OpenWithDesktop(const QUrl& url, const QString& failed)
{
    const platform::TResult opened = Dialogs_->OpenUrl(url);
    if (opened)
        return;
    std::cerr << "TokinoeEditer: " << opened.Message << '\n';
    // Said by name, so that the user knows what to install.
    const std::string missing = platform::MissingDesktopOpener();
    ShowError(missing.empty() ? failed
                              : failed + U("\nファイルやリンクを開くプログラム %1 がインストールされていません。")
                                             .arg(QString::fromStdString(missing)));
}

void TSetForm::SpeedButtonTestClick()
{
    ClearEntry(Schedule_.LastEntry);
    Schedule_.UpdateActiveFlags();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        TestForm_->move(screen->availableGeometry().center() -
                        QPoint(TestForm_->width() / 2, TestForm_->height() / 2));
    TestForm_->exec();
}

bool TSetForm::FormClose()
{
    if (LoadFailed_) {
        switch (Dialogs_->SaveOverUnreadFile(this, QString::fromStdString(Schedule_.DataFile()))) {
        case TUnreadAnswer::KeepEditing: return false;
        case TUnreadAnswer::QuitWithoutSaving: return true;
        case TUnreadAnswer::Save: break;
        }
    }
    try {
        // A file that could not be read is replaced, as the user chose; any
        // other is never written over unasked: what another program wrote
        // since the editor read it stays, and the user's edits go onto it.
        if (LoadFailed_) {
            Schedule_.SaveSchedule();
            return true;
        }
        return Schedule_.SaveMerging([this](const std::vector<TFieldConflict>& conflicts) {
            return Dialogs_->ChooseOnConflict(this, QString::fromStdString(Schedule_.DataFile()), conflicts);
        });
    } catch (const platform::TNotDurableError& e) {
        // The edits are in the file, only not yet surely on the disk: there
        // is nothing left to keep editing for, but the user is told.
        ShowError(MessageOf(e));
        return true;
    } catch (const std::exception& e) {
        return Dialogs_->SaveFailed(this, MessageOf(e)) == TSaveFailedAnswer::QuitWithoutSaving;
    }
}

void TSetForm::closeEvent(QCloseEvent* event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

}  // namespace tokinoe::editor
