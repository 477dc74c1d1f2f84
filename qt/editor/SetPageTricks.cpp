/*
 * Builds the page with the caption settings, two options, the sound file and the program to start.
 * Buttons open a chooser through their handlers, whereas the position list and typed text call
 * StoreSelected at once. The edits and check boxes are also passed to Bind, so the form's event
 * filter sees their keys and clicks. Controls that other methods must read or update are kept as
 * members; the rest are reached only through their signals.
 */
#include "qt/editor/SetUnit.h"

#include "qt/editor/ErrorBox.h"
#include "qt/editor/FormParts.h"
#include "qt/editor/Glyphs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>

// The third page: the caption, the two flags of the tricks group, the sound
// and the program.
namespace tokinoe::editor {

void TSetForm::BuildPageTricks(QWidget* page)
{
    auto* tx = new QGroupBox(U("文字"), page);
    tx->setObjectName(QStringLiteral("GroupBoxTx"));
    tx->setGeometry(2, 2, 483, 76);
    EditTx_ = new QLineEdit(tx);
    EditTx_->setObjectName(QStringLiteral("EditTx"));
    EditTx_->setGeometry(8, 14, 465, 24);
    // The edit reports in two ways: through the event filter set here and through textEdited,
    // connected at the end. textEdited is silent when code calls setText, so showing another entry
    // does not store it back.
    Bind(EditTx_);
    // Wide enough for text beside the icon, but no text is given here; the member lets it be set
    // later.
    SpeedButtonTx_ = FlatButton(tx, "SpeedButtonTx", 8, 44, 90, 24, "文字フォントの選択",
                                static_cast<int>(TGlyph::Font));
    SpeedButtonTx_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(SpeedButtonTx_, &QToolButton::clicked, this,
            [this] { Guarded([&] { ChooseCaptionFont(); }); });
    MakeLabel(tx, "LabelTx", 115, 51, U("位置"));
    ComboBoxTx_ = MakeList(tx, "ComboBoxTx", QRect(146, 45, 58, 20), Items(PositionItems()));
    // Reacts only to a choice by the user, so filling the list from an entry causes no store.
    connect(ComboBoxTx_, &QComboBox::activated, this, [this] { Guarded([&] { StoreSelected(); }); });
    CheckBoxTx_ = new QCheckBox(U("枠を付ける"), tx);
    CheckBoxTx_->setObjectName(QStringLiteral("CheckBoxTx"));
    CheckBoxTx_->move(228, 48);
    // The box is as wide as its text in the current font, so a click on the empty space to its
    // right does nothing.
    CheckBoxTx_->adjustSize();
    Bind(CheckBoxTx_);
    auto* txc = FlatButton(tx, "SpeedButtonTxC", 312, 45, 23, 22, "枠色の選択",
                           static_cast<int>(TGlyph::Color));
    connect(txc, &QToolButton::clicked, this, [this] { Guarded([&] { ChooseOutlineColor(); }); });
    // Displays the outline colour that the button to its left picks.
    ShapeTx_ = new TShape(tx);
    ShapeTx_->setObjectName(QStringLiteral("ShapeTx"));
    ShapeTx_->setGeometry(341, 45, 24, 22);

    auto* waza = new QGroupBox(U("裏技"), page);
    waza->setObjectName(QStringLiteral("GroupBoxWaza"));
    waza->setGeometry(1, 78, 483, 73);
    CheckBoxAdult_ = new QCheckBox(U("プログラム終了、ウィンドウズ終了時に壁紙を消去する"), waza);
    CheckBoxAdult_->setObjectName(QStringLiteral("CheckBoxAdult"));
    // These two boxes get a fixed width that takes in their long captions, instead of being fitted
    // to the text.
    CheckBoxAdult_->setGeometry(12, 20, 453, 17);
    Bind(CheckBoxAdult_);
    CheckBoxReload_ = new QCheckBox(U("画像指定が無い場合に既存の壁紙を再ロードする"), waza);
    CheckBoxReload_->setObjectName(QStringLiteral("CheckBoxReload"));
    CheckBoxReload_->setGeometry(12, 44, 457, 17);
    Bind(CheckBoxReload_);

    auto* etc = new QGroupBox(U("その他"), page);
    etc->setObjectName(QStringLiteral("GroupBoxEtc"));
    etc->setGeometry(1, 155, 483, 73);
    // Kept as a member, unlike the program button below, which is needed only for its click.
    SpeedButtonSound_ = FlatButton(etc, "SpeedButtonSound", 8, 15, 23, 22, "音声(Wave)ファイルの選択",
                                   static_cast<int>(TGlyph::Sound));
    connect(SpeedButtonSound_, &QToolButton::clicked, this,
            [this] { Guarded([&] { ChooseSound(); }); });
    EditSound_ = new QLineEdit(etc);
    EditSound_->setObjectName(QStringLiteral("EditSound"));
    EditSound_->setGeometry(48, 20, 422, 20);
    // Without a frame the path looks like a label on the page, yet it can still be typed into.
    EditSound_->setFrame(false);
    Bind(EditSound_);
    auto* exe = FlatButton(etc, "SpeedButtonExe", 8, 43, 23, 22, "起動ファイルの指定",
                           static_cast<int>(TGlyph::Program));
    connect(exe, &QToolButton::clicked, this, [this] { Guarded([&] { ChooseProgram(); }); });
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

}  // namespace tokinoe::editor
