// Qt's own texts in the editor's dialogs and boxes come out in Japanese from
// the catalogue beside the programs. Set TOKINOE_SCREENSHOT_DIR to keep a
// picture of each dialog for a look by eye.
#include "tests/support/EditorTestSupport.h"

#include "platform/Cp932.h"
#include "qt/common/QtTranslation.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace tokinoe;
using namespace tokinoe::editor;
using namespace tokinoe::test;

namespace {

// A label as read, without its keyboard mnemonic: "ファイル名(&N):" is
// "ファイル名:".
QString Plain(QString text)
{
    // The bracketed mnemonic has to go first, letter and all; removing the bare & first would
    // leave "(N)" behind. The second step serves texts such as "&OK".
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    return text.remove(mnemonic).remove(QLatin1Char('&'));
}

// Every text a user reads in `window`: labels, buttons, group titles.
QStringList TextsOf(const QWidget* window)
{
    // Hidden children are skipped, and a child counts as visible only once its window is shown, so
    // call this after show().
    QStringList texts{Plain(window->windowTitle())};
    for (const QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisible())
            texts << Plain(l->text());
    for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisible())
            texts << Plain(b->text());
    for (const QGroupBox* g : window->findChildren<QGroupBox*>())
        if (g->isVisible())
            texts << Plain(g->title());
    return texts;
}

void ExpectTexts(const QWidget* window, const QStringList& expected)
{
    const QStringList texts = TextsOf(window);
    // An expected text must equal a whole entry of the list, not a part of one. Further texts in
    // the window are allowed.
    for (const QString& e : expected)
        EXPECT_TRUE(texts.contains(e)) << e.toStdString() << " not among: "
                                       << texts.join(QStringLiteral(" | ")).toStdString();
}

void Screenshot(QWidget* window, const char* name)
{
    const QByteArray dir = qgetenv("TOKINOE_SCREENSHOT_DIR");
    // Without the variable nothing is written. With it the folder must already exist, since save()
    // does not create it and the failure is reported.
    if (dir.isEmpty())
        return;
    const QString file = QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromUtf8(name) + ".png");
    EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
}

// Runs `open`, which shows a modal box and waits for it; `inspect` gets the
// box while it is up and must close it.
void WithModalBox(const std::function<void()>& open, const std::function<void(QMessageBox&)>& inspect)
{
    bool seen = false;
    QTimer poll;
    // `open` does not return while the box is up, so the box can only be reached from the event
    // loop it runs. The timer fires inside that loop and looks every 10 ms for an active message
    // box, passing over other modal windows.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || seen)
            return;
        // Set before `inspect` runs, because `inspect` may process events itself and must not be
        // entered a second time for the same box.
        seen = true;
        poll.stop();
        inspect(*box);
    });
    // The timer must be running before `open` blocks, or nothing would ever close the box.
    poll.start();
    open();
    EXPECT_TRUE(seen) << "no box came up";
}

class DialogTextsTest : public TEditorFixture {
protected:
    static void SetUpTestSuite()
    {
        // Qt attaches translators to the application object, so that has to exist first. The
        // catalogue is then in place before the first test of the suite builds a dialog.
        EnsureApplication();
        ASSERT_TRUE(InstallQtTranslation(TOKINOE_BIN_DIR));
    }
    template <class T>
    T* Dialog(const char* name)
    {
        T* d = Form().findChild<T*>(QString::fromUtf8(name));
        // A function that returns a value cannot use ASSERT, so a missing dialog comes back as
        // null and the caller has to stop on it.
        EXPECT_NE(d, nullptr) << name;
        return d;
    }
};

TEST(QtTranslation, TheProgramsOwnFolderComesBeforeQtsFolder)
{
    const QString beside = QDir(QString::fromUtf8(TOKINOE_BIN_DIR)).filePath(QStringLiteral("qtbase_ja.qm"));
    // Canonical paths are compared, so a link or a different spelling of the same folder does not
    // matter.
    EXPECT_EQ(QFileInfo(FindQtTranslation(TOKINOE_BIN_DIR)).canonicalFilePath(),
              QFileInfo(beside).canonicalFilePath());
    // A folder without a copy falls back to Qt's own catalogue.
    const TempDir empty;
    const QString system =
        QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_ja.qm"));
    // The expectation follows the machine: where Qt's own folder has no Japanese catalogue either,
    // the answer is an empty string.
    EXPECT_EQ(FindQtTranslation(empty.Folder()), QFileInfo(system).isFile() ? system : QString());
}

TEST_F(DialogTextsTest, FileDialogAndItsFileNotFoundBox)
{
    // A folder as a user's pictures look: a subfolder, a large bitmap, a photo.
    std::filesystem::create_directory(Dir.Path("写真"));
    Dir.Write("b.jpg", std::string(74240, 'x'));
    Dir.Write("壁紙.bmp", "BM");
    // Growing the two-byte file gives the list a seven-digit size to show without writing that
    // much data.
    std::filesystem::resize_file(Dir.Path("壁紙.bmp"), 3456789);
    auto* dialog = Dialog<QFileDialog>("OpenDialog1");
    ASSERT_NE(dialog, nullptr);
    // A native dialog has no Qt widgets inside, so the option must be set before the model, list
    // and name box are looked up.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    auto* files = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    // The folder is read in the background. The spy is set up before setDirectory, so the signal
    // cannot slip by before the wait further down.
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    dialog->setDirectory(QString::fromStdString(Dir.Folder()));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ExpectTexts(dialog, {QStringLiteral("アドレス:"), QStringLiteral("ファイル名:"),
                         QStringLiteral("ファイルの種類:"), QStringLiteral("開く"),
                         QStringLiteral("キャンセル")});

    // The detailed list names the types in Japanese, and every column is
    // as wide as what it shows.
    auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    // Rows count from the view's root index, the folder shown. Column 0 is the name and column 2
    // the type.
    const auto cell = [&](int row, int column) {
        return list->model()->index(row, column, list->rootIndex()).data().toString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }));
    ASSERT_EQ(list->model()->rowCount(list->rootIndex()), 3);
    QStringList types;
    // Name and type are joined into one string, so the checks below do not depend on the order in
    // which the list sorts the three items.
    for (int row = 0; row < 3; ++row)
        types << cell(row, 0) + QLatin1Char('=') + cell(row, 2);
    EXPECT_TRUE(types.contains(QStringLiteral("写真=フォルダ"))) << types.join(QLatin1Char(' ')).toStdString();
    // Only the word for picture is required, because the rest of the description comes from the
    // system's file types.
    EXPECT_TRUE(types.filter(QRegularExpression(QStringLiteral("^壁紙.bmp=.*画像"))).size() == 1)
        << types.join(QLatin1Char(' ')).toStdString();
    // A cell's text is cut unless it fits between the item's margins.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int row = 0; row < 3; ++row)
        for (int column = 1; column < 4; ++column)
            EXPECT_GE(list->columnWidth(column), list->fontMetrics().horizontalAdvance(cell(row, column)) + margins)
                << cell(row, column).toStdString();
    Screenshot(dialog, "file-dialog");

    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("nowhere.bmp"));
    // Return on a missing file opens the box from within keyClick, which comes back only after
    // box.accept() below.
    WithModalBox([&] { QTest::keyClick(name, Qt::Key_Return); },
                 [&](QMessageBox& box) {
                     EXPECT_TRUE(box.text().contains(QStringLiteral("nowhere.bmp")));
                     EXPECT_FALSE(box.text().contains(QStringLiteral("File not found")))
                         << box.text().toStdString();
                     ExpectTexts(&box, {QStringLiteral("OK")});
                     Screenshot(&box, "file-not-found");
                     box.accept();
                 });
    EXPECT_TRUE(dialog->isVisible());  // the name is not taken
    dialog->reject();
}

TEST_F(DialogTextsTest, ColourDialog)
{
    auto* dialog = Dialog<QColorDialog>("ColorDialog1");
    ASSERT_NE(dialog, nullptr);
    // As with the file dialog, only Qt's own version has labels and buttons that can be read.
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ExpectTexts(dialog, {QStringLiteral("色を選択"), QStringLiteral("基本カラー"),
                         QStringLiteral("カスタムカラー"), QStringLiteral("キャンセル")});
    Screenshot(dialog, "colour-dialog");
    dialog->reject();
}

TEST_F(DialogTextsTest, FontDialog)
{
    // Opened by the font button on a caption in bold italic, as the user
    // meets it.
    TWallEntry& e = Schedule.Entries[0];
    e.CaptionText.Assign(Cp932FromUtf8("今日の予定"));
    e.FontName.Assign(Cp932FromUtf8("ＭＳ Ｐゴシック"));
    e.FontSize = 20;
    // Bit 0 is bold and bit 1 italic, so 0x03 is both. The colour below keeps red in its lowest
    // byte, which makes 0x000000FF red.
    e.FontStyle = 0x03;
    e.FontColor = 0x000000FF;
    // The editor loads its entries from the data file when it starts, so the caption must be saved
    // before Form() is first called below.
    Schedule.SaveSchedule();
    // The checks sit in a callback that runs during the click. Without this flag a button that
    // opened nothing would pass the test.
    bool shown = false;
    Answers->FontAction = [&](TFontDialog& dialog) {
        shown = true;
        EXPECT_EQ(dialog.objectName(), QStringLiteral("FontDialog1"));
        ExpectTexts(&dialog, {QStringLiteral("フォント"), QStringLiteral("フォントスタイル"),
                              QStringLiteral("サイズ"), QStringLiteral("文字飾り"), QStringLiteral("下線"),
                              QStringLiteral("取り消し線"), QStringLiteral("色:"), QStringLiteral("言語"),
                              QStringLiteral("サンプル"), QStringLiteral("OK"), QStringLiteral("キャンセル")});
        Screenshot(&dialog, "font-dialog");
        auto* size = dialog.findChild<QLineEdit*>(QStringLiteral("FontSizeEdit"));
        ASSERT_NE(size, nullptr);
        // Sets a large size for the second picture only, to see by eye how the dialog copes with a
        // big sample.
        size->setText(QStringLiteral("72"));
        Screenshot(&dialog, "font-dialog-72pt");
    };
    auto* button = Form().findChild<QToolButton*>(QStringLiteral("SpeedButtonTx"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(shown);
}

TEST_F(DialogTextsTest, ResetAllQuestionAnswersCancelInJapanese)
{
    TEditorDialogs dialogs;
    // Starts as true, so the false expected at the end can only come from ConfirmAllClear.
    bool answer = true;
    WithModalBox([&] { answer = dialogs.ConfirmAllClear(&Form()); },
                 [&](QMessageBox& box) {
                     EXPECT_EQ(box.text(), QStringLiteral("全て初期化します"));
                     ExpectTexts(&box, {QStringLiteral("OK"), QStringLiteral("キャンセル")});
                     Screenshot(&box, "reset-all-question");
                     // The button is found by its role, not its text, so a missing translation
                     // shows up as a wrong caption in the check below.
                     QAbstractButton* cancel = box.button(QMessageBox::Cancel);
                     ASSERT_NE(cancel, nullptr);
                     EXPECT_EQ(Plain(cancel->text()), QStringLiteral("キャンセル"));
                     // Clicking ends the box, which lets ConfirmAllClear return its answer.
                     cancel->click();
                 });
    EXPECT_FALSE(answer);
}

}  // namespace
