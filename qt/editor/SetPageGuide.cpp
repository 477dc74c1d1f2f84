/*
 * Builds the page with the run options, the help and mail links, the read-me text and the version.
 * The two radio groups write the chosen index straight into Schedule_, as settings of the whole
 * schedule and not of one entry. The read-me and the first version label are made empty and kept
 * as members, so their text has to be set later.
 */
#include "qt/editor/SetUnit.h"

#include "qt/editor/ErrorBox.h"
#include "qt/editor/FormParts.h"
#include "qt/editor/Glyphs.h"
#include "editor/EditorTexts.h"
#include "qt/common/Fonts.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

// The fourth page: the run options, help and mail links, the read-me and
// the version.
namespace tokinoe::editor {

void TSetForm::BuildPageGuide(QWidget* page)
{
    RadioGroupOp_ = new TRadioGroup(U("起動オプション"), Items(RunModeItems()), 2, page);
    RadioGroupOp_->setObjectName(QStringLiteral("RadioGroupOp"));
    RadioGroupOp_->setGeometry(2, 2, 483, 33);
    // The button's index is the stored number, cast to one byte, so the order of the items must
    // stay in step with saved schedules.
    connect(RadioGroupOp_, &TRadioGroup::ItemSelected, this,
            [this](int index) { Schedule_.RunMode = static_cast<std::uint8_t>(index); });
    RadioGroupCpu_ = new TRadioGroup(U("CPUの監視"), Items(CpuCheckItems()), 2, page);
    RadioGroupCpu_->setObjectName(QStringLiteral("RadioGroupCpu"));
    RadioGroupCpu_->setGeometry(2, 37, 483, 33);
    connect(RadioGroupCpu_, &TRadioGroup::ItemSelected, this,
            [this](int index) { Schedule_.CpuCheck = static_cast<std::uint8_t>(index); });

    auto* help = new QGroupBox(U("ヘルプ"), page);
    help->setObjectName(QStringLiteral("GroupBoxH"));
    help->setGeometry(2, 72, 483, 204);
    // Makes a label look like a link: underlined, blue, with a hand cursor. adjustSize runs last,
    // once text and font are final, so the label is as wide as its words. The caller connects the
    // click.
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
            [this] { Guarded([&] { OpenHelp(); }); });
    connect(link("LabelM", 102, "メール"), &TLinkLabel::Clicked, this,
            [this] { Guarded([&] { WriteMail(); }); });
    MemoH_ = new QPlainTextEdit(help);
    MemoH_->setObjectName(QStringLiteral("MemoH"));
    MemoH_->setGeometry(72, 13, 403, 182);
    MemoH_->setReadOnly(true);
    MemoH_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Gives the read-only text the button colour in place of the white of an input field.
    QPalette memo = MemoH_->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::Button));
    MemoH_->setPalette(memo);
    QFont gothic(U(GothicFamily));
    gothic.setPixelSize(PixelSizeForPoints(9));
    MemoH_->setFont(gothic);

    auto* version = new QGroupBox(U("バージョン"), page);
    version->setObjectName(QStringLiteral("GroupBoxV"));
    version->setGeometry(2, 278, 483, 39);
    // Kept for later filling, unlike the fixed note beside it.
    LabelV1_ = MakeLabel(version, "LabelV1", 16, 18, QString());
    MakeLabel(version, "LabelV3", 292, 18, U(VersionNote));
}

}  // namespace tokinoe::editor
