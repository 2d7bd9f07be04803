#include "CatalogueTestSupport.h"
#include "HostileText.h"
#include "catalogue/MaintenanceCatalogue.h"
#include "catalogue/ServerCatalogue.h"
#include "catalogue/ui/DesignTexts.h"
#include "catalogue/ui/FormServer.h"
#include "catalogue/ui/FormServerEdit.h"
#include "catalogue/ui/OneShotTest.h"
#include "platform/PlainText.h"
#include "platform/gui/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QToolTip>
#include <functional>

using ServerList = QList<ServerRecord>;

namespace {
const ServerRecord Loopback{0, "web", "127.0.0.1", "8080", "GET /\r\n", "200\r\n", {}, false};

// The transports in the order the dialog offers them.
const QList<Transport> TransportOrder = {Transport::Plain,        Transport::Tls,
                                         Transport::StartTlsSmtp, Transport::StartTlsImap,
                                         Transport::StartTlsPop3, Transport::StartTlsFtp};

QStringList shownTitles() {
    QStringList titles;
    for (const auto& box : MessageBoxes::takeShown())
        titles.append(QString::number(box.icon) + QLatin1Char(' ') + box.title);
    return titles;
}

ServerList storedServers() {
    return ServerCatalogue::SelectServers(ServerCatalogue::Selection::All);
}

// Line breaks as an edit leaves them: every CR LF, CR and LF becomes CR LF.
QString withCrLf(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// The label that names a field; none when no label does.
QLabel* labelOf(QWidget& form, const QWidget* field) {
    for (QLabel* label : form.findChildren<QLabel*>())
        if (label->buddy() == field)
            return label;
    return nullptr;
}

// A peer on 127.0.0.1 that answers the request with megabytes at once.
class FloodingPeer {
public:
    explicit FloodingPeer(qsizetype bytes) {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, bytes] {
            while (QTcpSocket* peer = m_server.nextPendingConnection())
                QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, bytes] {
                    peer->readAll();
                    peer->write(QByteArray(bytes, 'z'));
                });
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};
} // namespace

class TestServerEditor final : public QObject {
    Q_OBJECT
private slots:
    void init() { MessageBoxes::setTestMode(true); }
    void cleanup() { MessageBoxes::setTestMode(false); }

    void addStoresTheFieldsAsTypedAndStaysOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("request");
        QTest::newRow("design values") << "web" << DesignTexts::defaultRequest();
        QTest::newRow("quotes, wildcards, line breaks") << "O'Brien's 100%_"
                                                        << "a\r\n\r\nb'; --\r\n%s";
    }
    void addStoresTheFieldsAsTypedAndStaysOpen() {
        QFETCH(QString, name);
        QFETCH(QString, request);
        TemporaryCatalogue catalogue;
        FormServer form;
        form.show();
        QSignalSpy reloads(&form, &FormServer::catalogueChanged);
        QTest::keyClicks(control(form, "TextDisplayName"), name);
        QTest::keyClicks(control(form, "TextIPAddress"), QStringLiteral("127.0.0.1"));
        type(form, "TextPostData", request);
        const QString before = ServerCatalogue::AddTimeText(QDateTime::currentDateTime());
        click(form, "CmdSave");
        const QString after = ServerCatalogue::AddTimeText(QDateTime::currentDateTime());

        const auto shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().icon, QMessageBox::Information);
        QCOMPARE(shown.first().title, QStringLiteral("恭喜,添加成功"));
        QCOMPARE(shown.first().text, QStringLiteral("添加新服务器信息成功"));
        auto* state = control<QLabel>(form, "lb_WskState");
        QCOMPARE(state->text(), QStringLiteral("提示：添加新服务器信息成功"));
        QTRY_COMPARE(state->text(), QStringLiteral("SOCKET[IP::0] 状态:关闭"));

        const ServerRecord server = storedServers().value(0);
        QCOMPARE(server.displayName, name);
        QCOMPARE(server.port, QStringLiteral("80"));
        QCOMPARE(server.postData, request);
        QCOMPARE(server.replyData, QStringLiteral("HTTP/1.1 200 OK\r\n"));
        QVERIFY(server.inUse);
        QVERIFY(server.addTime == before || server.addTime == after);
        click(form, "CmdSave");
        QCOMPARE(storedServers().size(), 2);
        QCOMPARE(reloads.count(), 0);
        QVERIFY(form.isVisible());
    }

    void emptyNameOrAddressIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("no name") << ""
                                 << "127.0.0.1"
                                 << "服务器名称不能为空！"
                                 << "TextDisplayName";
        QTest::newRow("no address") << "web"
                                    << ""
                                    << "服务器IP地址不能为空！"
                                    << "TextIPAddress";
    }
    void emptyNameOrAddressIsRefused() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        TemporaryCatalogue catalogue;
        FormServerEdit form(Loopback);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        type(form, "TextDisplayName", name);
        type(form, "TextIPAddress", address);
        click(form, "CmdSave");
        const auto shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, message);
        QCOMPARE(shown.first().title, QStringLiteral("青岚服务器监控"));
        QCOMPARE(shown.first().icon, QMessageBox::NoIcon);
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        QVERIFY(form.isVisible());
    }

    // The warning time: shown as stored, saved as typed when it is a whole
    // number of milliseconds from 0 (blank is 0), refused otherwise.
    void warningTime_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored"); // -1: refused
        QTest::newRow("number") << "250" << 250;
        QTest::newRow("blank: off") << "" << 0;
        QTest::newRow("text") << "100ms" << -1;
        QTest::newRow("above an hour") << "3600001" << -1;
    }
    void warningTime() {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        TemporaryCatalogue catalogue;
        ServerRecord server = Loopback;
        server.warnMs = 150;
        QCOMPARE(ServerCatalogue::AddServer(server), QString());
        FormServerEdit form(storedServers().value(0));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(control<QLineEdit>(form, "TextWarnMs")->text(), QStringLiteral("150"));
        type(form, "TextWarnMs", typed);
        click(form, "CmdSave");
        const auto shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(storedServers().value(0).warnMs, stored < 0 ? 150 : stored);
        if (stored < 0) {
            QCOMPARE(shown.first().text,
                     QStringLiteral("响应警告(ms)必须是0到3600000之间的整数,0为不提示！"));
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("TextWarnMs"));
        }
    }

    // Saves and deletes: the boxes shown, whether the main list is asked to
    // reload, whether the dialog closes, and what the catalogue then holds.
    void changes_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("stored");
        const QString ask = QStringLiteral("4 确认？");
        const auto ok = QMessageBox::Ok;
        QTest::newRow("save") << "CmdSave" << ok << true << QStringList{"1 恭喜,编辑成功"} << true
                              << "it's new";
        QTest::newRow("save fails")
            << "CmdSave" << ok << false << QStringList{"3 对不起,保存失败"} << false << "web";
        QTest::newRow("delete cancelled")
            << "CmdDel" << QMessageBox::Cancel << true << QStringList{ask} << false << "web";
        QTest::newRow("delete") << "CmdDel" << ok << true << QStringList{ask} << true << "";
        QTest::newRow("delete fails")
            << "CmdDel" << ok << false << QStringList{ask, "3 对不起,删除失败"} << false << "web";
    }
    void changes() {
        QFETCH(QString, button);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, connected);
        QFETCH(QStringList, titles);
        QFETCH(bool, closes);
        QFETCH(QString, stored);
        TemporaryCatalogue catalogue;
        QCOMPARE(ServerCatalogue::AddServer(Loopback), QString());
        FormServerEdit form(storedServers().value(0));
        form.show();
        QSignalSpy reloads(&form, &FormServerEdit::catalogueChanged);
        type(form, "TextDisplayName", QStringLiteral("it's new"));
        if (!connected)
            ModuleDB::DbClose();
        MessageBoxes::queueAnswer(answer);
        click(form, qPrintable(button));
        QCOMPARE(shownTitles(), titles);
        QCOMPARE(reloads.count(), closes ? 1 : 0);
        QCOMPARE(form.isVisible(), !closes);
        ModuleDB::DbOpen();
        QCOMPARE(storedServers().value(0).displayName, stored);
    }

    // An edit saves only over the revision it was opened with: what happens
    // to the server between opening the dialog and saving it decides.
    void saveChecksTheRevision_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("stored"); // the name the catalogue then holds
        QTest::newRow("nothing") << "nothing" << true << "mine";
        QTest::newRow("an edit from the same revision saved first")
            << "other dialog" << false << "theirs";
        QTest::newRow("changed by another copy") << "other copy" << false << "copy's";
        QTest::newRow("monitoring switched on") << "in use" << false << "web";
        QTest::newRow("deleted") << "delete" << false << "";
    }
    void saveChecksTheRevision() {
        QFETCH(QString, meanwhile);
        QFETCH(bool, saved);
        QFETCH(QString, stored);
        TemporaryCatalogue catalogue;
        QCOMPARE(ServerCatalogue::AddServer(Loopback), QString());
        const ServerRecord opened = storedServers().value(0);
        FormServerEdit form(opened);
        form.show();
        QSignalSpy reloads(&form, &FormServerEdit::catalogueChanged);
        if (meanwhile == "other dialog") {
            FormServerEdit other(opened);
            other.show();
            type(other, "TextDisplayName", QStringLiteral("theirs"));
            click(other, "CmdSave");
            QCOMPARE(shownTitles(), QStringList{"1 恭喜,编辑成功"});
        } else if (meanwhile == "other copy") {
            {
                QSqlDatabase copy = QSqlDatabase::addDatabase("QSQLITE", "copy");
                copy.setDatabaseName(ModuleDB::DbPath());
                QVERIFY(copy.open());
                QSqlQuery update(copy);
                QVERIFY(update.exec("update ServerList set DisplayName='copy''s',"
                                    "Revision=Revision+1"));
            }
            QSqlDatabase::removeDatabase("copy");
        } else if (meanwhile == "in use") {
            QCOMPARE(ServerCatalogue::SetServerInUse(opened.id, true), QString());
        } else if (meanwhile == "delete") {
            QCOMPARE(ServerCatalogue::DeleteServer(opened.id), QString());
        }
        type(form, "TextDisplayName", QStringLiteral("mine"));
        type(form, "TextPostData", QStringLiteral("typed\r\n"));
        click(form, "CmdSave");

        const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(reloads.count(), 1);
        const ServerList after = storedServers();
        QCOMPARE(after.value(0).displayName, stored);
        if (saved) {
            QCOMPARE(shown.first().title, QStringLiteral("恭喜,编辑成功"));
            QCOMPARE(after.value(0).revision, opened.revision + 1);
            QVERIFY(!form.isVisible());
            return;
        }
        QCOMPARE(shown.first().icon, QMessageBox::Critical);
        QCOMPARE(shown.first().title, QStringLiteral("对不起,保存失败"));
        QCOMPARE(shown.first().text, QStringLiteral("该服务器已被他人修改,请重新打开后再编辑"));
        QVERIFY(form.isVisible());
        QCOMPARE(boxText(form, "TextDisplayName"), QStringLiteral("mine"));
        QCOMPARE(boxText(form, "TextPostData"), QStringLiteral("typed\r\n"));
        QCOMPARE(after.size(), meanwhile == "delete" ? 0 : 1);
        if (!after.isEmpty())
            QCOMPARE(after.first().revision, opened.revision + 1);
    }

    // Servers A, B and C, B depending on A and C on B: the parent the edit
    // of one of them chooses, and whether the save is refused as a loop.
    void parentChosenAndLoopsRefused_data() {
        QTest::addColumn<int>("edited"); // 0 A, 1 B, 2 C
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("refused");
        QTest::newRow("none") << 1 << "无" << false;
        QTest::newRow("another") << 2 << "A [127.0.0.1]" << false;
        QTest::newRow("direct loop") << 0 << "B [127.0.0.1]" << true;
        QTest::newRow("loop through two links") << 0 << "C [127.0.0.1]" << true;
    }
    void parentChosenAndLoopsRefused() {
        QFETCH(int, edited);
        QFETCH(QString, parent);
        QFETCH(bool, refused);
        TemporaryCatalogue catalogue;
        qint64 previous = 0;
        for (const char* name : {"A", "B", "C"}) {
            ServerRecord server = Loopback;
            server.displayName = QString::fromLatin1(name);
            server.parentId = previous;
            QCOMPARE(ServerCatalogue::AddServer(server), QString());
            previous = storedServers().last().id;
        }
        const ServerList before = storedServers();
        FormServerEdit form(before.at(edited));
        form.show();
        auto* combo = control<QComboBox>(form, "ComboParent");
        const QList<QLabel*> labels = form.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [combo](const QLabel* label) {
            return label->buddy() == combo && label->text() == QStringLiteral("上级服务器:");
        }));
        QCOMPARE(combo->itemText(0), QStringLiteral("无"));
        QCOMPARE(combo->count(), 3); // not itself
        QCOMPARE(combo->findText(before.at(edited).displayName + " [127.0.0.1]"), -1);
        combo->setCurrentIndex(combo->findText(parent));
        QVERIFY(combo->currentIndex() >= 0);
        MessageBoxes::queueAnswer(QMessageBox::Ok);
        click(form, "CmdSave");
        const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        if (refused) {
            QCOMPARE(shown.first().text, QStringLiteral("不能形成循环依赖"));
            QVERIFY(form.isVisible());
            QCOMPARE(storedServers(), before);
            return;
        }
        const qint64 expected = parent == "无" ? 0 : combo->currentData().toLongLong();
        QCOMPARE(storedServers().at(edited).parentId, expected);
    }

    // Deleting a server: those depending on it depend on nothing, and it
    // leaves the maintenance windows; a window left over nobody goes.
    void deleteClearsParentAndWindows() {
        TemporaryCatalogue catalogue;
        QCOMPARE(ServerCatalogue::AddServer(Loopback), QString());
        const qint64 parent = storedServers().last().id;
        ServerRecord child = Loopback;
        child.parentId = parent;
        QCOMPARE(ServerCatalogue::AddServer(child), QString());
        const qint64 childId = storedServers().last().id;
        MaintenanceWindow both;
        both.servers = {parent, childId};
        both.endUtcMs = 1;
        MaintenanceWindow alone = both;
        alone.servers = {parent};
        QCOMPARE(MaintenanceCatalogue::AddWindow(both), QString());
        QCOMPARE(MaintenanceCatalogue::AddWindow(alone), QString());
        FormServerEdit form(storedServers().first());
        MessageBoxes::queueAnswer(QMessageBox::Ok);
        click(form, "CmdDel");
        const ServerList left = storedServers();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().parentId, 0);
        const QList<MaintenanceWindow> windows = MaintenanceCatalogue::SelectWindows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows.first().servers, QList<qint64>{childId});
    }

    void failedAddIsReportedAndStaysOpen() {
        TemporaryCatalogue catalogue;
        FormServer form;
        form.show();
        type(form, "TextDisplayName", QStringLiteral("web"));
        type(form, "TextIPAddress", QStringLiteral("127.0.0.1"));
        ModuleDB::DbClose();
        click(form, "CmdSave");
        QCOMPARE(shownTitles(), QStringList{"3 对不起,添加失败"});
        QVERIFY(form.isVisible());
        QCOMPARE(control<QLineEdit>(form, "TextDisplayName")->text(), QStringLiteral("web"));
    }

    void exitAsksForAReload() {
        FormServer exited;
        QSignalSpy exitReloads(&exited, &FormServer::catalogueChanged);
        exited.show();
        click(exited, "CmdCancel");
        QCOMPARE(exitReloads.count(), 1);
        QVERIFY(!exited.isVisible());
    }

    void editNeedsASelectedRowAndNamesItsAddress() {
        QVERIFY(!FormServerEdit::forSelection(std::nullopt));
        QVERIFY(!FormServerEdit::forSelection(ServerRecord{}));
        ServerRecord row = Loopback;
        row.id = 7;
        const auto form = FormServerEdit::forSelection(row);
        QCOMPARE(control<QLabel>(*form, "lbID")->text(), QStringLiteral("7"));
        QVERIFY(!control<QCheckBox>(*form, "CheckInUse")->isChecked());
        form->show();
        for (int paint = 0; paint < 3; ++paint)
            form->repaint();
        QCOMPARE(form->windowTitle(), QStringLiteral("编辑服务器信息[127.0.0.1]"));
        type(*form, "TextIPAddress", QStringLiteral("localhost"));
        form->repaint();
        QCOMPARE(form->windowTitle(), QStringLiteral("编辑服务器信息[localhost]"));
    }

    // The transport and its options: offered in this order, enabled only
    // for a transport other than 无, stored as chosen and shown again by an
    // edit.
    void transportAndTlsOptions_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ignoreErrors");
        QTest::addColumn<int>("days");
        QTest::newRow("无") << 0 << "" << false << 14;
        QTest::newRow("TLS") << 1 << "svc.test" << true << 0;
        QTest::newRow("STARTTLS (SMTP)") << 2 << "" << false << 3650;
        QTest::newRow("STARTTLS (IMAP)") << 3 << "::1" << true << 30;
        QTest::newRow("STARTTLS (POP3)") << 4 << "名字.example" << false << 1;
        QTest::newRow("STARTTLS (FTP)") << 5 << "ftp.test" << true << 14;
    }
    void transportAndTlsOptions() {
        QFETCH(int, choice);
        QFETCH(QString, name);
        QFETCH(bool, ignoreErrors);
        QFETCH(int, days);
        TemporaryCatalogue catalogue;
        FormServer form;
        form.show();
        auto* transport = control<QComboBox>(form, "ComboTransport");
        auto* tlsName = control<QLineEdit>(form, "TextTlsName");
        auto* ignore = control<QCheckBox>(form, "CheckTlsIgnoreErrors");
        auto* warnDays = control<QSpinBox>(form, "SpinCertWarnDays");
        QStringList items;
        for (int item = 0; item < transport->count(); ++item)
            items << transport->itemText(item);
        QCOMPARE(items, (QStringList{"无", "TLS", "STARTTLS (SMTP)", "STARTTLS (IMAP)",
                                     "STARTTLS (POP3)", "STARTTLS (FTP)"}));
        QCOMPARE(transport->currentText(), QStringLiteral("无"));
        QCOMPARE(warnDays->value(), 14);
        QCOMPARE(warnDays->minimum(), 0);
        QCOMPARE(warnDays->maximum(), 3650);
        QVERIFY(!tlsName->isEnabled() && !ignore->isEnabled() && !warnDays->isEnabled());

        type(form, "TextDisplayName", QStringLiteral("mail"));
        type(form, "TextIPAddress", QStringLiteral("127.0.0.1"));
        transport->setCurrentIndex(choice);
        for (QWidget* field : std::initializer_list<QWidget*>{tlsName, ignore, warnDays})
            QCOMPARE(field->isEnabled(), choice != 0);
        tlsName->setText(name);
        ignore->setChecked(ignoreErrors);
        warnDays->setValue(days);
        click(form, "CmdSave");
        QCOMPARE(shownTitles(), QStringList{"1 恭喜,添加成功"});

        const ServerRecord stored = storedServers().value(0);
        QCOMPARE(stored.tls.transport, TransportOrder.at(choice));
        QCOMPARE(stored.tls.serverName, name);
        QCOMPARE(stored.tls.ignoreErrors, ignoreErrors);
        QCOMPARE(stored.certWarnDays, days);

        FormServerEdit edit(stored);
        QCOMPARE(control<QComboBox>(edit, "ComboTransport")->currentIndex(), choice);
        QCOMPARE(control<QLineEdit>(edit, "TextTlsName")->text(), name);
        QCOMPARE(control<QCheckBox>(edit, "CheckTlsIgnoreErrors")->isChecked(), ignoreErrors);
        QCOMPARE(control<QSpinBox>(edit, "SpinCertWarnDays")->value(), days);
        QCOMPARE(control<QLineEdit>(edit, "TextTlsName")->isEnabled(), choice != 0);
    }

    // A TLS name is a host name or an address alone: blanks, a scheme or a
    // port are refused with the reason, before anything is written.
    void tlsNameIsCheckedBeforeSaving_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: saved
        const QString blank = QStringLiteral("TLS主机名不能包含空格！");
        const QString scheme = QStringLiteral("TLS主机名不能包含协议(如 https://),只填主机名！");
        const QString port = QStringLiteral("TLS主机名不能包含端口,只填主机名！");
        QTest::newRow("blank inside") << "svc .test" << blank;
        QTest::newRow("ideographic space") << QStringLiteral("svc\u3000test") << blank;
        QTest::newRow("scheme") << "https://svc.test" << scheme;
        QTest::newRow("port") << "svc.test:8443" << port;
        QTest::newRow("IPv6 address in brackets and port") << "[::1]:443" << port;
        QTest::newRow("IPv6 address") << "2001:db8::1"
                                      << "";
        QTest::newRow("host name") << "svc.test"
                                   << "";
    }
    void tlsNameIsCheckedBeforeSaving() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        TemporaryCatalogue catalogue;
        FormServer form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        type(form, "TextDisplayName", QStringLiteral("web"));
        type(form, "TextIPAddress", QStringLiteral("127.0.0.1"));
        control<QComboBox>(form, "ComboTransport")->setCurrentIndex(1);
        type(form, "TextTlsName", name);
        click(form, "CmdSave");
        const auto shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        if (message.isEmpty()) {
            QCOMPARE(shown.first().title, QStringLiteral("恭喜,添加成功"));
            QCOMPARE(storedServers().value(0).tls.serverName, name);
            return;
        }
        QCOMPARE(shown.first().text, message);
        QCOMPARE(shown.first().title, QStringLiteral("青岚服务器监控"));
        QCOMPARE(shown.first().icon, QMessageBox::NoIcon);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("TextTlsName"));
        QVERIFY(storedServers().isEmpty());
    }

    // The locations whose agents probe the server: names split on ',' or
    // '，', trimmed, without empty names or repeats in any letter case. A
    // name with a control character is refused, nothing is saved and the
    // typed text stays. Alike in the add and the edit dialog; the edit shows
    // what is stored.
    void locations_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // "-": refused
        QTest::newRow("empty: every location") << ""
                                               << "";
        QTest::newRow("blanks and commas only") << QStringLiteral(" ,\u3000，, ") << "";
        QTest::newRow("one") << "east"
                             << "east";
        QTest::newRow("names trimmed") << QStringLiteral(" east ,\twest\u3000") << "east,west";
        QTest::newRow("full-width comma")
            << QStringLiteral("华东，华北,west") << QStringLiteral("华东,华北,west");
        QTest::newRow("empty names dropped") << ",east,,west,"
                                             << "east,west";
        QTest::newRow("repeats in any letter case dropped") << "East,west,EAST,east , West"
                                                            << "East,west";
        QTest::newRow("repeats beyond ASCII dropped")
            << QStringLiteral("Ärhus,ärhus,ÄRHUS") << QStringLiteral("Ärhus");
        QTest::newRow("blanks inside a name kept") << "data centre 1"
                                                   << "data centre 1";
        QTest::newRow("tab inside a name") << "east\twing"
                                           << "-";
        QTest::newRow("line break between names") << "east\nwest"
                                                  << "-";
        QTest::newRow("DEL") << "east\x7f"
                             << "-";
        QTest::newRow("C1 control") << QStringLiteral("east\u0085wing") << "-";
    }
    void locations() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const bool refused = stored == u"-";
        TemporaryCatalogue catalogue;
        ServerRecord existing = Loopback;
        existing.locations = QStringLiteral("east");
        QCOMPARE(ServerCatalogue::AddServer(existing), QString());
        const auto save = [&](ServerEditor& form, const QString& saved) {
            form.show();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            type(form, "TextLocations", typed);
            click(form, "CmdSave");
            const auto shown = MessageBoxes::takeShown();
            QCOMPARE(shown.size(), 1);
            if (!refused) {
                QCOMPARE(shown.first().title, saved);
                return;
            }
            QCOMPARE(shown.first().text,
                     QStringLiteral("监测位置的名称不能包含换行、制表符等控制字符！"));
            QCOMPARE(shown.first().title, QStringLiteral("青岚服务器监控"));
            QCOMPARE(shown.first().icon, QMessageBox::NoIcon);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("TextLocations"));
            QCOMPARE(boxText(form, "TextLocations"), typed);
            QVERIFY(form.isVisible());
        };
        {
            FormServer add;
            type(add, "TextDisplayName", QStringLiteral("added"));
            type(add, "TextIPAddress", QStringLiteral("127.0.0.1"));
            QCOMPARE(boxText(add, "TextLocations"), QString());
            save(add, QStringLiteral("恭喜,添加成功"));
            if (QTest::currentTestFailed())
                return;
        }
        FormServerEdit edit(storedServers().value(0));
        QCOMPARE(boxText(edit, "TextLocations"), QStringLiteral("east"));
        save(edit, QStringLiteral("恭喜,编辑成功"));
        if (QTest::currentTestFailed())
            return;

        const ServerList after = storedServers();
        QCOMPARE(after.size(), refused ? 1 : 2);
        QCOMPARE(after.at(0).locations, refused ? QStringLiteral("east") : stored);
        if (refused)
            return;
        QCOMPARE(after.at(1).locations, stored);
        FormServerEdit reopened(after.at(1));
        QCOMPARE(boxText(reopened, "TextLocations"), stored);
    }

    // The locations field comes right below the parent, labelled and with its
    // tip, and right after it in the tab order; the other fields keep theirs.
    void locationsFieldFollowsTheParent() {
        TemporaryCatalogue catalogue;
        FormServer form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* locations = control<QLineEdit>(form, "TextLocations");
        const QLabel* label = labelOf(form, locations);
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("监测位置:"));
        QCOMPARE(locations->toolTip(), QStringLiteral("逗号分隔的位置名称;留空表示所有位置都监测"));
        const QRect parent = control(form, "ComboParent")->geometry();
        const QRect field = locations->geometry();
        QVERIFY(field.top() > parent.bottom());
        QCOMPARE(field.left(), parent.left());
        QCOMPARE(field.width(), parent.width());
        QVERIFY(label->geometry().left() < field.left());
        QVERIFY(field.bottom() < control(form, "Frame1")->height());

        QStringList order;
        QWidget* first = control(form, "TextDisplayName");
        for (QWidget* widget = first->nextInFocusChain(); widget != first;
             widget = widget->nextInFocusChain()) {
            const QString name = widget->objectName();
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&form) &&
                !name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
                order << name;
        }
        QCOMPARE(order,
                 (QStringList{"ComboCheckKind", "TextIPAddress", "TextPort", "CmdAuto",
                              "CheckInUse", "TextWarnMs", "ComboTransport", "CheckTlsIgnoreErrors",
                              "TextTlsName", "SpinCertWarnDays", "TextPostData", "TextReplyData",
                              "ComboParent", "TextLocations", "CmdTest", "CmdSave", "CmdCancel"}));
    }

    // An edit saved unchanged keeps every field, those the dialog does not
    // show (dependency, the certificate notice) too, and counts as a change.
    void editKeepsWhatTheDialogDoesNotShow() {
        TemporaryCatalogue catalogue;
        ServerRecord server = Loopback;
        server.checkKind = ServerRecord::CheckKind::Http;
        server.ipAddress = "svc.test"; // an HTTP(S) row's address and port are its URL's
        server.port = "443";
        server.tls = {Transport::Tls, "svc.test", true};
        server.certWarnDays = 30;
        server.url = "https://svc.test/health";
        server.httpMethod = "HEAD";
        server.httpHeaders = "X-A: 1";
        server.httpStatus = "200,301";
        server.httpRedirects = false;
        server.jsonCondition = "$.ok == true";
        server.parentId = 9;
        server.locations = "sh";
        QCOMPARE(ServerCatalogue::AddServer(server), QString());
        QCOMPARE(ServerCatalogue::SetCertNotified(1, "AB:CD/30"), QString());
        const ServerRecord before = storedServers().value(0);
        FormServerEdit form(before);
        form.show();
        click(form, "CmdSave");
        QCOMPARE(shownTitles(), QStringList{"1 恭喜,编辑成功"});
        ServerRecord expected = before;
        expected.revision = before.revision + 1;
        QCOMPARE(storedServers().value(0), expected);
    }

    // Each bad HTTP(S) field is refused with its reason and focused, and
    // nothing is saved.
    void httpFieldsAreCheckedBeforeSaving_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text"); // for the method: none chosen
        QTest::addColumn<QString>("message");
        const QString scheme = QStringLiteral("URL必须以 http:// 或 https:// 开头！");
        const QString port = QStringLiteral("URL中的端口必须是 1 到 65535 之间的整数！");
        const auto codes = [](const char* item) {
            return QStringLiteral("接受的状态码“%1”无效,只能是 100 到 599 之间的状态码或范围,"
                                  "如 200-299,301！")
                .arg(QLatin1String(item));
        };
        QTest::newRow("no URL") << "TextUrl"
                                << ""
                                << "URL不能为空！";
        QTest::newRow("no scheme") << "TextUrl"
                                   << "svc.example/health" << scheme;
        QTest::newRow("ftp") << "TextUrl"
                             << "ftp://svc.example/" << scheme;
        QTest::newRow("no host") << "TextUrl"
                                 << "https:///health"
                                 << "URL缺少主机名！";
        QTest::newRow("port 0") << "TextUrl"
                                << "http://svc.example:0/" << port;
        QTest::newRow("port 65536") << "TextUrl"
                                    << "http://[::1]:65536/" << port;
        QTest::newRow("user and password")
            << "TextUrl"
            << "https://admin:secret@svc.example/"
            << "URL不能包含用户名和密码(user:password@),请把凭据写在请求头中！";
        QTest::newRow("no method") << "ComboHttpMethod"
                                   << ""
                                   << "请求方法只能是 GET、HEAD、POST 或 PUT！";
        QTest::newRow("header without a colon") << "TextHttpHeaders"
                                                << "Accept: */*\r\nBearer abc"
                                                << "请求头第 2 行没有冒号,应写成“名称: 值”！";
        QTest::newRow("codes 2xx") << "TextHttpStatus"
                                   << "2xx" << codes("2xx");
        QTest::newRow("code 600") << "TextHttpStatus"
                                  << "200-299,600" << codes("600");
        QTest::newRow("no codes") << "TextHttpStatus"
                                  << ""
                                  << "接受的状态码不能为空,如 200-299,301！";
        QTest::newRow("JSON condition without operator")
            << "TextJsonCondition"
            << "$.status"
            << "JSON条件缺少比较符,可用 ==、!=、<、<=、>、>=、contains 或 exists！";
        QTest::newRow("JSON condition with an unquoted string")
            << "TextJsonCondition"
            << "$.status == up"
            << "JSON条件的值“up”无效:字符串要加双引号,数字和 true、false、null 不加！";
    }
    void httpFieldsAreCheckedBeforeSaving() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TemporaryCatalogue catalogue;
        FormServer form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        type(form, "TextDisplayName", QStringLiteral("web"));
        control<QComboBox>(form, "ComboCheckKind")->setCurrentIndex(1);
        type(form, "TextUrl", QStringLiteral("https://svc.example/health"));
        if (field == QLatin1String("ComboHttpMethod"))
            control<QComboBox>(form, "ComboHttpMethod")->setCurrentIndex(-1);
        else
            type(form, qPrintable(field), text);
        click(form, "CmdSave");
        const auto shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, message);
        QCOMPARE(shown.first().title, QStringLiteral("青岚服务器监控"));
        QCOMPARE(shown.first().icon, QMessageBox::NoIcon);
        QCOMPARE(QApplication::focusWidget()->objectName(), field);
        QVERIFY(storedServers().isEmpty());
    }

    // HTTP(S) shows its fields, fills address and port from the URL with no
    // port template and clears the design request and reply; the row is
    // saved so and shown again by an edit. Back to TCP, the dialog is as it
    // was, with the address typed before.
    void httpRowTakesItsAddressFromTheUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::newRow("IPv4, http's port") << "http://127.0.0.1/health"
                                           << "127.0.0.1"
                                           << "80";
        QTest::newRow("name, https's port") << "https://svc.example/a?b=1"
                                            << "svc.example"
                                            << "443";
        QTest::newRow("IPv6 and port") << " https://[::1]:8443/ "
                                       << "::1"
                                       << "8443";
    }
    void httpRowTakesItsAddressFromTheUrl() {
        QFETCH(QString, url);
        QFETCH(QString, address);
        QFETCH(QString, port);
        TemporaryCatalogue catalogue;
        FormServer form;
        form.show();
        auto* kind = control<QComboBox>(form, "ComboCheckKind");
        auto* typedAddress = control<QLineEdit>(form, "TextIPAddress");
        auto* typedPort = control<QLineEdit>(form, "TextPort");
        const QStringList httpFields = {"TextUrl",         "ComboHttpMethod", "CheckHttpRedirects",
                                        "TextHttpHeaders", "TextHttpStatus",  "TextJsonCondition"};
        const auto httpShown = [&] {
            QStringList shown;
            for (const QString& name : httpFields)
                if (control(form, qPrintable(name))->isVisibleTo(&form))
                    shown << name;
            return shown;
        };
        QCOMPARE(kind->currentText(), QStringLiteral("TCP"));
        QCOMPARE(kind->itemText(1), QStringLiteral("HTTP(S)"));
        QCOMPARE(httpShown(), QStringList());
        type(form, "TextDisplayName", QStringLiteral("web"));
        type(form, "TextIPAddress", QStringLiteral("10.0.0.1"));
        type(form, "TextPort", QStringLiteral("25"));

        kind->setCurrentIndex(1);
        QCOMPARE(httpShown(), httpFields);
        QVERIFY(typedAddress->isReadOnly() && typedPort->isReadOnly());
        QVERIFY(!control(form, "CmdAuto")->isEnabled());
        QVERIFY(!control(form, "ComboTransport")->isEnabled());
        QCOMPARE(control<QComboBox>(form, "ComboHttpMethod")->currentText(), QStringLiteral("GET"));
        QVERIFY(control<QCheckBox>(form, "CheckHttpRedirects")->isChecked());
        QCOMPARE(boxText(form, "TextHttpStatus"), QStringLiteral("200-299"));
        QCOMPARE(typedAddress->text(), QString()); // no URL yet
        // The design TCP exchange would fail as a body and an expected body.
        QCOMPARE(boxText(form, "TextPostData"), QString());
        QCOMPARE(boxText(form, "TextReplyData"), QString());
        type(form, "TextUrl", url);
        QCOMPARE(typedAddress->text(), address);
        QCOMPARE(typedPort->text(), port);
        for (const char* name : {"TextUrl", "ComboHttpMethod", "TextHttpHeaders", "TextHttpStatus",
                                 "TextJsonCondition"}) {
            const QLabel* label = labelOf(form, control(form, name));
            QVERIFY2(label && label->isVisibleTo(&form), name);
        }
        control<QComboBox>(form, "ComboHttpMethod")->setCurrentIndex(2);
        control<QCheckBox>(form, "CheckHttpRedirects")->setChecked(false);
        type(form, "TextHttpHeaders", QStringLiteral("Authorization: Bearer x\r\nAccept: */*"));
        type(form, "TextHttpStatus", QStringLiteral("200-299,301"));
        type(form, "TextJsonCondition", QStringLiteral("$.a.b[0] == \"up\""));
        click(form, "CmdSave");
        QCOMPARE(shownTitles(), QStringList{"1 恭喜,添加成功"});

        const ServerRecord stored = storedServers().value(0);
        QCOMPARE(stored.checkKind, ServerRecord::CheckKind::Http);
        QCOMPARE(stored.url, url);
        QCOMPARE(stored.ipAddress, address);
        QCOMPARE(stored.port, port);
        QCOMPARE(stored.httpMethod, QStringLiteral("POST"));
        QVERIFY(!stored.httpRedirects);
        QCOMPARE(stored.httpHeaders, QStringLiteral("Authorization: Bearer x\r\nAccept: */*"));
        QCOMPARE(stored.httpStatus, QStringLiteral("200-299,301"));
        QCOMPARE(stored.jsonCondition, QStringLiteral("$.a.b[0] == \"up\""));
        QCOMPARE(stored.postData, QString());
        QCOMPARE(stored.replyData, QString());

        kind->setCurrentIndex(0);
        QCOMPARE(httpShown(), QStringList());
        QCOMPARE(typedAddress->text(), QStringLiteral("10.0.0.1"));
        QCOMPARE(typedPort->text(), QStringLiteral("25"));
        QVERIFY(!typedAddress->isReadOnly() && control(form, "CmdAuto")->isEnabled());
        QCOMPARE(boxText(form, "TextPostData"), DesignTexts::defaultRequest());
        QCOMPARE(boxText(form, "TextReplyData"), DesignTexts::defaultReply());

        FormServerEdit edit(stored);
        edit.show();
        QCOMPARE(control<QComboBox>(edit, "ComboCheckKind")->currentIndex(), 1);
        QVERIFY(control(edit, "TextUrl")->isVisibleTo(&edit));
        QCOMPARE(boxText(edit, "TextUrl"), url);
        QCOMPARE(control<QComboBox>(edit, "ComboHttpMethod")->currentText(),
                 QStringLiteral("POST"));
        QCOMPARE(edit.windowTitle(),
                 QStringLiteral("编辑服务器信息[") + address + QLatin1Char(']'));
        type(edit, "TextUrl", QStringLiteral("http://127.0.0.2:81/"));
        click(edit, "CmdSave");
        QCOMPARE(shownTitles(), QStringList{"1 恭喜,编辑成功"});
        QCOMPARE(storedServers().value(0).ipAddress, QStringLiteral("127.0.0.2"));
        QCOMPARE(storedServers().value(0).port, QStringLiteral("81"));
    }

    // After STARTTLS the greeting has been read: the template of the port
    // for that transport asks for an answer over TLS.
    void templateByTransport_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toolTip");
        const QString design = DesignTexts::defaultRequest();
        QTest::newRow("SMTP in the clear") << "25" << 0 << "QUIT\r\n"
                                           << "220"
                                           << "端口类型[SMTP]";
        QTest::newRow("SMTP") << "25" << 2 << "EHLO servermon\r\n"
                              << "250"
                              << "端口类型[SMTP STARTTLS]";
        QTest::newRow("submission") << "587" << 2 << "EHLO servermon\r\n"
                                    << "250"
                                    << "端口类型[SMTP STARTTLS]";
        QTest::newRow("IMAP") << "143" << 3 << "a1 CAPABILITY\r\n"
                              << "a1 OK"
                              << "端口类型[IMAP STARTTLS]";
        QTest::newRow("POP3") << "110" << 4 << "CAPA\r\n"
                              << "+OK"
                              << "端口类型[POP3 STARTTLS]";
        QTest::newRow("FTP") << "21" << 5 << "FEAT\r\n"
                             << "211"
                             << "端口类型[FTP AUTH TLS]";
        QTest::newRow("IMAP port, SMTP dialogue")
            << "143" << 2 << design << DesignTexts::defaultReply() << "数据库中无该端口信息";
        QTest::newRow("TLS without a template")
            << "443" << 1 << design << DesignTexts::defaultReply() << "数据库中无该端口信息";
    }
    void templateByTransport() {
        QFETCH(QString, port);
        QFETCH(int, choice);
        QFETCH(QString, request);
        QFETCH(QString, reply);
        QFETCH(QString, toolTip);
        TemporaryCatalogue catalogue;
        FormServer form;
        type(form, "TextPort", port);
        control<QComboBox>(form, "ComboTransport")->setCurrentIndex(choice);
        click(form, "CmdAuto");
        QCOMPARE(boxText(form, "TextPostData"), request);
        QCOMPARE(boxText(form, "TextReplyData"), reply);
        QCOMPARE(HostileText::shown(control(form, "TextPort")->toolTip()), toolTip);
    }

    void templateByPort_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("toolTip");
        const QString none = QStringLiteral("数据库中无该端口信息");
        const QString design = DesignTexts::defaultRequest();
        QTest::newRow("found, trimmed") << " 47001 "
                                        << "PING"
                                        << "端口类型[Echo]";
        QTest::newRow("empty request") << "47002" << design << none;
        QTest::newRow("unknown port") << "47003" << design << none;
        QTest::newRow("not a number") << "47001x" << design << none;
    }
    void templateByPort() {
        QFETCH(QString, port);
        QFETCH(QString, request);
        QFETCH(QString, toolTip);
        TemporaryCatalogue catalogue;
        const QString insert = QStringLiteral(
            "insert into SendData (port, SendData, ReplyData, ServerType) values (?, ?, ?, ?)");
        QCOMPARE(ModuleDB::DbExecute(insert, {47001, "PING", "PONG", "Echo"}), QString());
        QCOMPARE(ModuleDB::DbExecute(insert, {47002, "", "x", "Empty"}), QString());
        FormServer form;
        type(form, "TextPort", port);
        click(form, "CmdAuto");
        QCOMPARE(boxText(form, "TextPostData"), request);
        QCOMPARE(HostileText::shown(control(form, "TextPort")->toolTip()), toolTip);
    }

    // Saving an edit dialog the operator did not type into stores the bytes
    // it was opened with; an edit turns line breaks into CR LF and keeps
    // every other character.
    void editKeepsTheStoredBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("bare LF") << "A\nB";
        QTest::newRow("bare CR") << "A\rB\r";
        QTest::newRow("CR LF") << "A\r\nB\r\n";
        QTest::newRow("mixed, non-breaking space") << QStringLiteral("A\nB\u00a0C\rD\r\n\u00a0");
        QTest::newRow("tab and blanks") << "\tA  B\t";
        QTest::newRow("binary-looking")
            << QStringLiteral("\x01\x02\x1b[0m\x7f\u00ff\ufffd\u3000\x0c\x0bend");
    }
    void editKeepsTheStoredBytes() {
        QFETCH(QString, text);
        TemporaryCatalogue catalogue;
        ServerRecord server = Loopback;
        server.postData = text;
        server.replyData = QStringLiteral("R") + text;
        QCOMPARE(ServerCatalogue::AddServer(server), QString());

        const auto save = [](const ServerRecord& stored,
                             const std::function<void(FormServerEdit&)>& edit) {
            FormServerEdit form(stored);
            form.show();
            if (edit)
                edit(form);
            click(form, "CmdSave");
        };
        save(storedServers().value(0), {});
        QCOMPARE(shownTitles(), QStringList{"1 恭喜,编辑成功"});
        const ServerRecord unedited = storedServers().value(0);
        QCOMPARE(unedited.postData, text);
        QCOMPARE(unedited.replyData, QStringLiteral("R") + text);

        save(unedited, [](FormServerEdit& form) {
            auto* box = control<QPlainTextEdit>(form, "TextPostData");
            box->setFocus();
            box->moveCursor(QTextCursor::End);
            QTest::keyClicks(box, QStringLiteral("!"));
        });
        QCOMPARE(shownTitles(), QStringList{"1 恭喜,编辑成功"});
        const ServerRecord edited = storedServers().value(0);
        QCOMPARE(edited.postData, withCrLf(text) + QLatin1Char('!'));
        QCOMPARE(edited.replyData, QStringLiteral("R") + text); // not edited
    }

    void testButtonSendsTheTextAsStored() {
        LoopbackServer server("OK\n");
        FormServerEdit form(Loopback);
        type(form, "TextPort", QString::number(server.port()));
        type(form, "TextPostData", QStringLiteral("a\nb\rc\r\n"));
        click(form, "CmdTest");
        QTRY_COMPARE(boxText(form, "TextReplyData"), QStringLiteral("OK\n"));
        QCOMPARE(server.received, QByteArray("a\nb\rc\r\n"));
    }

    // A peer that sends megabytes: the test shows the first 4 KiB with a
    // note, and the window is never held up for long.
    void testButtonBoundsAHugeReply() {
        FloodingPeer peer(8 * 1024 * 1024);
        FormServer form;
        form.show();
        type(form, "TextIPAddress", QStringLiteral("127.0.0.1"));
        type(form, "TextPort", QString::number(peer.port()));
        type(form, "TextPostData", QStringLiteral("GET"));
        auto* test = form.findChild<OneShotTest*>();
        QSignalSpy replies(test, &OneShotTest::replyArrived);
        HostileText::StallWatch stalls;
        click(form, "CmdTest");
        QTRY_COMPARE(replies.count(), 1);
        const qsizetype arrived = replies.first().first().toByteArray().size();
        const QString shown = boxText(form, "TextReplyData");
        if (arrived > OneShotTest::MaxShownBytes)
            QCOMPARE(shown, QString(OneShotTest::MaxShownBytes, u'z') + OneShotTest::cutNote());
        else
            QCOMPARE(shown, QString(arrived, u'z'));
        QVERIFY2(stalls.longestMs() < HostileText::MaxMs,
                 qPrintable(QString::number(stalls.longestMs())));
        const double layoutMs = HostileText::cpuMsOf([&form] { form.grab(); });
        QVERIFY2(layoutMs < HostileText::MaxMs, qPrintable(QString::number(layoutMs)));
        qInfo("first arrival %lld bytes, longest stall %.1f ms", qlonglong(arrived),
              stalls.longestMs());
    }

    // A server type from the catalogue is shown as written in the port's tip.
    void templateTipIsPlainText() {
        TemporaryCatalogue catalogue;
        HostileText::Fifo fifo;
        const QStringList payloads = HostileText::payloads(fifo);
        const QString insert = QStringLiteral(
            "insert into SendData (port, SendData, ReplyData, ServerType) values (?, ?, ?, ?)");
        for (int i = 0; i < payloads.size(); ++i)
            QCOMPARE(ModuleDB::DbExecute(insert, {47001 + i, "PING", "PONG", payloads.at(i)}),
                     QString());
        FormServer form;
        form.show();
        for (int i = 0; i < payloads.size(); ++i) {
            type(form, "TextPort", QString::number(47001 + i));
            click(form, "CmdAuto");
            QWidget* port = control(form, "TextPort");
            const double ms = HostileText::cpuMsOf([port] {
                QToolTip::showText(port->mapToGlobal(QPoint(2, 2)), port->toolTip(), port);
                QApplication::processEvents();
            });
            QVERIFY2(ms < HostileText::MaxMs, qPrintable(QString::number(ms)));
            QCOMPARE(HostileText::shown(QToolTip::text()),
                     QStringLiteral("端口类型[") + payloads.at(i) + QLatin1Char(']'));
            QToolTip::hideText();
        }
        QVERIFY(!fifo.opened());
    }

    void testButtonWritesIntoTheExpectedReply() {
        LoopbackServer server("HTTP/1.1 204 No Content\r\n");
        FormServer form;
        type(form, "TextIPAddress", QStringLiteral("127.0.0.1"));
        type(form, "TextPort", QString::number(server.port()));
        type(form, "TextPostData", QStringLiteral("HEX:48:49"));
        click(form, "CmdTest");
        QTRY_COMPARE(boxText(form, "TextReplyData"), QStringLiteral("HTTP/1.1 204 No Content\r\n"));
        QCOMPARE(server.received, QByteArray("HEX:48:49")); // sent as plain text here
        QTRY_VERIFY(
            control<QLabel>(form, "lb_WskState")->text().startsWith("SOCKET[IP:127.0.0.1:"));
    }
};

QTEST_MAIN(TestServerEditor)
#include "tst_servereditor.moc"
