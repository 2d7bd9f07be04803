#include "ConfigTestFiles.h"
#include "FileSizeLimit.h"
#include "catalogue/CatalogueUri.h"
#include "config/IniFile.h"
#include "config/ModuleINI.h"
#include "config/SettingsStore.h"
#include "config/ui/FormSetup.h"
#include "monitor/MonitorSettings.h"
#include "platform/AppPaths.h"
#include "platform/SkinEngine.h"
#include "platform/gui/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

class RecordingSkinEngine final : public SkinEngine {
public:
    void attachDefault() override { attached.append(QString()); }
    bool attachFile(const QString& path) override {
        attached.append(path);
        return true;
    }
    QStringList attached;
};

const QByteArray Stored("; kept\n[SETTING]\nITIMERN= 30\n[SETUP]\nSKIN=b.she\nITIMEOUT=10000\n");

} // namespace

class TestFormSetup final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;
    MonitorSettings m_settings;
    RecordingSkinEngine m_skins;
    std::unique_ptr<FormSetup> m_form;

private slots:
    void init() {
        AppPaths::setCurrent(AppPaths::portableIn(m_dir.path()));
        m_path = ModuleINI::IniFilePath(ModuleINI::IniBaseName());
        QVERIFY(QDir(m_dir.path()).mkpath("Skin"));
        for (const char* name : {"b.she", "readme.txt", "a.she", ".hidden.she"})
            writeAll(m_dir.path() + "/Skin/" + name, "QWidget {}");
        writeAll(m_path, Stored);
        m_settings = MonitorSettings{2.5, 60000, 7, 4, false, {}};
        m_skins.attached.clear();
        MessageBoxes::setTestMode(true);
        m_form = std::make_unique<FormSetup>(m_settings, m_skins);
        m_form->show();
    }

    void cleanup() { m_form.reset(); }

    void fieldsShowTheRunningSettings() {
        QCOMPARE(m_form->TextTimerN->text(), QStringLiteral("2.5"));
        QCOMPARE(m_form->TextReplyLim->text(), QStringLiteral("7"));
        QCOMPARE(m_form->TextPingLim->text(), QStringLiteral("4"));
        QCOMPARE(m_form->TextTimeOut->text(), QStringLiteral("60000"));
        QVERIFY(!m_form->CheckSnd->isChecked());
        QCOMPARE(m_form->ComboSkin->currentText(), QStringLiteral("b.she"));
        QCOMPARE(m_form->ComboSkin->itemText(0), QStringLiteral(".hidden.she"));
        QCOMPARE(m_form->ComboSkin->itemText(1), QStringLiteral("a.she"));
        QCOMPARE(m_form->ComboSkin->count(), 4);
        QVERIFY(m_skins.attached.isEmpty());
        m_settings.iTimerN = 1e6;
        m_form->loadINI();
        QCOMPARE(m_form->TextTimerN->text(), QStringLiteral("1000000"));
        QVERIFY(QDir(m_dir.path() + "/Skin").removeRecursively());
        m_form->SkinList();
        QCOMPARE(m_form->ComboSkin->count(), 1);
        QCOMPARE(m_form->ComboSkin->itemText(0), QString());
    }

    void choosingOrTypingASkinPreviewsIt() {
        emit m_form->ComboSkin->activated(1);
        QTest::keyClicks(m_form->ComboSkin->lineEdit(), "x");
        const QString folder = m_dir.path() + "/Skin/";
        QCOMPARE(m_skins.attached, QStringList({folder + "a.she", folder + "b.shex"}));
        QCOMPARE(readAll(m_path), Stored);
    }

    void goodSaveWritesFileAndRunningSettings() {
        QSignalSpy saved(m_form.get(), &FormSetup::settingsSaved);
        m_form->TextReplyLim->setText("40000");
        m_form->TextPingLim->setText(" 0 ");
        m_form->ComboSkin->setEditText("a.she");
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        QVERIFY(MessageBoxes::takeShown().isEmpty());
        QCOMPARE(readAll(m_path), QByteArray("; kept\n[SETTING]\nITIMERN= 2\nIREPLYLIM= 40000\n"
                                             "IPINGLIM= 0\n[SETUP]\nSKIN=a.she\nITIMEOUT=60000\n"
                                             "PLAYSND=0\n"));
        QCOMPARE(m_settings.iTimerN, 2.5);
        QCOMPARE(m_settings.iReplyLim, 40000);
        QCOMPARE(m_settings.iPingLim, 0);
        QCOMPARE(saved.size(), 1);
        QVERIFY(!m_form->isVisible());
    }

    // History entries are written once they differ from their defaults.
    void historySettingsSaved() {
        QCOMPARE(m_form->CheckHistory->isChecked(), true);
        QCOMPARE(m_form->TextHistRawDays->text(), QStringLiteral("7"));
        QCOMPARE(m_form->TextHistDays->text(), QStringLiteral("400"));
        m_form->CheckHistory->setChecked(false);
        m_form->TextHistRawDays->setText(" 3 ");
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        QVERIFY(MessageBoxes::takeShown().isEmpty());
        const QByteArray file = readAll(m_path);
        QVERIFY(file.contains("\nHISTORY=0\n"));
        QVERIFY(file.contains("\nHISTRAWDAYS=3\n"));
        QVERIFY(!file.contains("HISTDAYS="));
        QCOMPARE(m_settings.History, 0);
        QCOMPARE(m_settings.HistRawDays, 3);
        QCOMPARE(m_settings.HistDays, 400);
    }

    // The reference list is kept with single blanks; emptied, it stays in
    // the file as an empty entry.
    void networkCheckSaved() {
        QCOMPARE(m_form->TextNetCheck->text(), QString());
        m_form->TextNetCheck->setText(" 127.0.0.1\t [::1]:80 ");
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        QVERIFY(MessageBoxes::takeShown().isEmpty());
        QVERIFY(readAll(m_path).contains("\nNETCHECK=127.0.0.1 [::1]:80\n"));
        QCOMPARE(m_settings.NetCheck, QStringLiteral("127.0.0.1 [::1]:80"));
        m_form->TextNetCheck->clear();
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        QVERIFY(readAll(m_path).contains("\nNETCHECK=\n"));
        QVERIFY(m_settings.NetCheck.isEmpty());
    }

    // The recovery-notice switch reaches the file once on, and is read back.
    void recoveryNoticeSwitchSaved() {
        QVERIFY(!m_form->CheckRecovery->isChecked());
        m_form->CheckRecovery->setChecked(true);
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        QVERIFY(readAll(m_path).contains("\nRECOVERYMSG=1\n"));
        QCOMPARE(m_settings.RecoveryMsg, 1);
        MonitorSettings reread;
        SettingsStore::loadINI(reread);
        QCOMPARE(reread.RecoveryMsg, 1);
    }

    // Reminders and flapping: off (0) unless set, in the file once set, and
    // read back.
    void reminderAndFlappingSaved() {
        QCOMPARE(m_form->TextRemindMin->text(), QStringLiteral("0"));
        QCOMPARE(m_form->TextFlapLimit->text(), QStringLiteral("0"));
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        QVERIFY(!readAll(m_path).contains("REMINDMIN") && !readAll(m_path).contains("FLAPLIMIT"));
        m_form->TextRemindMin->setText(" 15 ");
        m_form->TextFlapLimit->setText("6");
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        QVERIFY(MessageBoxes::takeShown().isEmpty());
        const QByteArray file = readAll(m_path);
        QVERIFY2(file.contains("\nREMINDMIN=15\n") && file.contains("\nFLAPLIMIT=6\n"),
                 file.constData());
        QCOMPARE(m_settings.RemindMin, 15);
        QCOMPARE(m_settings.FlapLimit, 6);
        MonitorSettings reread;
        SettingsStore::loadINI(reread);
        QCOMPARE(reread.RemindMin, 15);
        QCOMPARE(reread.FlapLimit, 6);
    }

    // The announcement and exit-page switches: on in a portable copy, off
    // in an installed one unless stored; saved once they differ from that.
    void pageSwitchesShownAndSaved_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QByteArray>("saved"); // empty: neither entry written
        QTest::newRow("portable, left on")
            << false << QByteArray() << true << false << QByteArray();
        QTest::newRow("portable, switched off")
            << false << QByteArray() << true << true << QByteArray("ANNOUNCE=0\nEXITPAGE=0\n");
        QTest::newRow("installed, left off")
            << true << QByteArray() << false << false << QByteArray();
        QTest::newRow("installed, switched on")
            << true << QByteArray() << false << true << QByteArray("ANNOUNCE=1\nEXITPAGE=1\n");
        QTest::newRow("installed, stored on, kept")
            << true << QByteArray("ANNOUNCE=1\nEXITPAGE=1\n") << true << false
            << QByteArray("ANNOUNCE=1\nEXITPAGE=1\n");
    }
    void pageSwitchesShownAndSaved() {
        QFETCH(bool, installed);
        QFETCH(QByteArray, stored);
        QFETCH(bool, checked);
        QFETCH(bool, click);
        QFETCH(QByteArray, saved);
        QTemporaryDir programFolder; // no sign of a portable copy in it
        if (installed)
            AppPaths::setCurrent(AppPaths::decide(programFolder.path(), {false, m_dir.path()}));
        QCOMPARE(AppPaths::current().settingsFolder(), m_dir.path());
        writeAll(m_path, "[SETUP]\n" + stored);
        m_form = std::make_unique<FormSetup>(m_settings, m_skins);
        QCOMPARE(m_form->CheckAnnounce->isChecked(), checked);
        QCOMPARE(m_form->CheckExitPage->isChecked(), checked);
        if (click) {
            m_form->CheckAnnounce->click();
            m_form->CheckExitPage->click();
        }
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        QVERIFY(MessageBoxes::takeShown().isEmpty());
        const QByteArray file = readAll(m_path);
        QVERIFY2(saved.isEmpty() ? !file.contains("ANNOUNCE") && !file.contains("EXITPAGE")
                                 : file.contains('\n' + saved),
                 file.constData());
    }

    // The shared catalogue's address is checked as the catalogue reads it:
    // one with a password, another scheme or a port out of range is refused
    // with the reason (never repeating the password) and nothing written; a
    // usable one is stored trimmed; an empty field adds no entry to a file
    // without one, and empties one that is there.
    void databaseAddressCheckedAtSave_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // a word of the reason; empty: saved
        QTest::addColumn<QString>("written"); // DATABASE afterwards; "<absent>": none
        const QByteArray withEntry = Stored + "DATABASE=postgresql://old@127.0.0.1/old\n";
        const QString absent = QStringLiteral("<absent>");
        QTest::newRow("password after the user")
            << Stored << "postgresql://servermon:hunter2@127.0.0.1:5432/servermon"
            << QStringLiteral("密码") << absent;
        QTest::newRow("password as a parameter")
            << Stored << "postgresql://servermon@127.0.0.1/servermon?password=hunter2"
            << QStringLiteral("密码") << absent;
        QTest::newRow("another scheme") << withEntry << "mysql://servermon@127.0.0.1/servermon"
                                        << QStringLiteral("postgresql://") << absent;
        QTest::newRow("port above 65535")
            << Stored << "postgresql://servermon@127.0.0.1:65536/servermon"
            << QStringLiteral("端口") << absent;
        QTest::newRow("port not a number")
            << Stored << "postgres://servermon@127.0.0.1:54x2/servermon" << QStringLiteral("端口")
            << absent;
        QTest::newRow("usable, blanks around")
            << Stored << " postgresql://servermon@db.example:5433/servermon?sslmode=require "
            << QString() << "postgresql://servermon@db.example:5433/servermon?sslmode=require";
        QTest::newRow("empty, none stored") << Stored << "" << QString() << absent;
        QTest::newRow("empty, one stored") << withEntry << "  " << QString() << "";
    }
    void databaseAddressCheckedAtSave() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, written);
        const QString absent = QStringLiteral("<absent>");
        writeAll(m_path, stored);
        m_form->setDatabaseCheck(
            [](const QString& uri) { return CatalogueUri::parse(uri).error(); });
        m_form->TextDatabase->setText(typed);
        QSignalSpy saved(m_form.get(), &FormSetup::settingsSaved);
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
        if (!refusal.isEmpty()) {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].title, QStringLiteral("保存配置文件失败！"));
            QVERIFY2(shown[0].text.startsWith(QStringLiteral("数据库连接:")) &&
                         shown[0].text.contains(refusal) && !shown[0].text.contains("hunter2"),
                     qPrintable(shown[0].text));
            QCOMPARE(readAll(m_path), stored);
            QVERIFY(m_settings.Database.isEmpty());
            QVERIFY(m_form->isVisible());
            QCOMPARE(saved.size(), 0);
            return;
        }
        QVERIFY2(shown.isEmpty(), qPrintable(shown.value(0).text));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(IniFile(m_path).value("SETUP", "DATABASE").value_or(absent), written);
        QCOMPARE(m_settings.Database, written == absent ? QString() : written);
    }

    void rejectedSaveChangesNothing_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("interval empty") << "TextTimerN"
                                        << "";
        QTest::newRow("ping limit letters") << "TextPingLim"
                                            << "x";
        QTest::newRow("time-out zero") << "TextTimeOut"
                                       << "0";
        QTest::newRow("time-out above an hour") << "TextTimeOut"
                                                << "3600001";
        QTest::newRow("raw history days zero") << "TextHistRawDays"
                                               << "0";
        QTest::newRow("raw history beyond ten years") << "TextHistRawDays"
                                                      << "3651";
        QTest::newRow("history shorter than its raw days") << "TextHistDays"
                                                           << "6";
        QTest::newRow("history days a fraction") << "TextHistDays"
                                                 << "400.5";
        QTest::newRow("network check entry without a port") << "TextNetCheck"
                                                            << "127.0.0.1 gw:http";
        QTest::newRow("reminder interval negative") << "TextRemindMin"
                                                    << "-5";
        QTest::newRow("reminder interval a fraction") << "TextRemindMin"
                                                      << "2.5";
        QTest::newRow("flapping limit beyond 20 passes") << "TextFlapLimit"
                                                         << "21";
        QTest::newRow("flapping limit letters") << "TextFlapLimit"
                                                << "often";
        QTest::newRow("file cannot be written") << QString() << QString();
    }

    void rejectedSaveChangesNothing() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        m_form->TextTimerN->setText("45");
        m_form->CheckSnd->setChecked(true);
        if (field.isEmpty())
            QVERIFY(QFile::remove(m_path) && QDir(m_dir.path()).mkdir("RodOdazuConfig.ini"));
        else
            m_form->findChild<QLineEdit*>(field)->setText(text);
        QSignalSpy saved(m_form.get(), &FormSetup::settingsSaved);
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("保存配置文件失败！"));
        QCOMPARE(shown[0].icon, QMessageBox::Critical);
        QCOMPARE(readAll(m_path), field.isEmpty() ? QByteArray() : Stored);
        QCOMPARE(m_settings.iTimerN, 2.5);
        QVERIFY(!m_settings.bPlaySnd);
        QVERIFY(m_form->isVisible());
        QCOMPARE(saved.size(), 0);
        if (field.isEmpty())
            QVERIFY(QDir(m_path).removeRecursively());
    }

    // A disk that fills while the file is written: the error box, the old
    // file and the running settings as they were.
    void aFullDiskChangesNothing() {
        m_form->TextTimerN->setText("45");
        QSignalSpy saved(m_form.get(), &FormSetup::settingsSaved);
        {
            const FileSizeLimit full(8);
            QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        }
        const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("保存配置文件失败！"));
        QCOMPARE(shown[0].text, QStringLiteral("无法写入配置文件：") + m_path);
        QCOMPARE(readAll(m_path), Stored);
        QCOMPARE(m_settings.iTimerN, 2.5);
        QCOMPARE(saved.size(), 0);
    }

    // PLAYSND 0, 1 and 2 show the sound box unchecked, checked and greyed;
    // any other value leaves the box as it was.
    void soundBoxShowsTheSwitch_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("bPlaySnd");
        QTest::addColumn<int>("shown");
        QTest::newRow("0 unchecks") << int(Qt::Checked) << 0 << int(Qt::Unchecked);
        QTest::newRow("1 checks") << int(Qt::Unchecked) << 1 << int(Qt::Checked);
        QTest::newRow("2 greys") << int(Qt::Checked) << 2 << int(Qt::PartiallyChecked);
        QTest::newRow("3 keeps checked") << int(Qt::Checked) << 3 << int(Qt::Checked);
        QTest::newRow("3 keeps unchecked") << int(Qt::Unchecked) << 3 << int(Qt::Unchecked);
        QTest::newRow("-1 keeps greyed")
            << int(Qt::PartiallyChecked) << -1 << int(Qt::PartiallyChecked);
    }
    void soundBoxShowsTheSwitch() {
        QFETCH(int, before);
        QFETCH(int, bPlaySnd);
        QFETCH(int, shown);
        m_form->CheckSnd->setCheckState(static_cast<Qt::CheckState>(before));
        m_settings.bPlaySnd = bPlaySnd;
        m_form->loadINI();
        QCOMPARE(int(m_form->CheckSnd->checkState()), shown);
    }

    void greyedSoundBoxFromTheFileSavesTwoUntilClicked() {
        writeAll(m_path, "[SETUP]\nPLAYSND=2\n");
        SettingsStore::loadINI(m_settings);
        QCOMPARE(m_settings.bPlaySnd, 2);
        m_form = std::make_unique<FormSetup>(m_settings, m_skins);
        m_form->show();
        QCOMPARE(m_form->CheckSnd->checkState(), Qt::PartiallyChecked);
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        QVERIFY(MessageBoxes::takeShown().isEmpty());
        QVERIFY(readAll(m_path).contains("PLAYSND=2\n"));
        QCOMPARE(m_settings.bPlaySnd, 2);
        m_form->show();

        // A click checks it; after that clicks only check and uncheck.
        QList<Qt::CheckState> states;
        for (int click = 0; click < 4; ++click) {
            QTest::mouseClick(m_form->CheckSnd, Qt::LeftButton);
            states.append(m_form->CheckSnd->checkState());
        }
        QCOMPARE(states,
                 (QList<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked}));
        QTest::keyClick(m_form->CheckSnd, Qt::Key_Space);
        QCOMPARE(m_form->CheckSnd->checkState(), Qt::Checked);
        QTest::mouseClick(m_form->CmdSave, Qt::LeftButton);
        QVERIFY(readAll(m_path).contains("PLAYSND=1\n"));
        QCOMPARE(m_settings.bPlaySnd, 1);
    }

    void cancelWritesNothingAndKeepsTypedTexts() {
        m_form->TextPingLim->setText("abc");
        QTest::mouseClick(m_form->CmdCancel, Qt::LeftButton);
        QVERIFY(!m_form->isVisible());
        QCOMPARE(readAll(m_path), Stored);
        QCOMPARE(m_settings.iPingLim, 4);
        m_form->show();
        QCOMPARE(m_form->TextPingLim->text(), QStringLiteral("abc"));
    }
};

QTEST_MAIN(TestFormSetup)
#include "tst_formsetup.moc"
