#include "http/HttpHeaderLines.h"
#include "http/HttpMethod.h"
#include "http/HttpStatusCodes.h"
#include "http/HttpUrl.h"
#include "http/JsonCondition.h"

#include <QTest>

using ByteList = QList<QByteArray>;

// The reasons, one per kind of refusal.
namespace {
const QString NoUrl = QStringLiteral("URL不能为空！");
const QString Blanks = QStringLiteral("URL不能包含空格或控制字符！");
const QString Scheme = QStringLiteral("URL必须以 http:// 或 https:// 开头！");
const QString UserInfo =
    QStringLiteral("URL不能包含用户名和密码(user:password@),请把凭据写在请求头中！");
const QString NoHost = QStringLiteral("URL缺少主机名！");
const QString BadHost = QStringLiteral("URL中的主机不是有效的主机名或IP地址！");
const QString BadIpv6 = QStringLiteral("URL中方括号内不是有效的IPv6地址！");
const QString Unclosed = QStringLiteral("URL中的IPv6地址缺少右方括号 ]！");
const QString AfterIpv6 = QStringLiteral("URL中的IPv6地址后只能跟 :端口！");
const QString BadPort = QStringLiteral("URL中的端口必须是 1 到 65535 之间的整数！");

QString codesRefusal(const QString& item) {
    return QStringLiteral("接受的状态码“%1”无效,只能是 100 到 599 之间的状态码或范围,如 "
                          "200-299,301！")
        .arg(item);
}

const QByteArray Document = "{\"status\": \"up\", \"count\": 3, \"ratio\": 0.5, \"ok\": true,"
                            " \"none\": null, \"tags\": [\"web\", \"eu\", 7],"
                            " \"name\": \"servermon 1.0\","
                            " \"a\": {\"b\": [{\"c\": 10}, {\"c\": \"ten\"}]},"
                            " \"odd key\": {\"x.y\": 1}}";
} // namespace

class TestHttpSpec final : public QObject {
    Q_OBJECT
private slots:
    void url_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("scheme"); // empty: refused with the reason
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("pathAndQuery");
        QTest::addColumn<QString>("reason");
        const auto good = [](const char* name, const QString& text, const QString& scheme,
                             const QString& host, int port, const QString& path) {
            QTest::newRow(name) << text << scheme << host << port << path << QString();
        };
        const auto bad = [](const char* name, const QString& text, const QString& reason) {
            QTest::newRow(name) << text << QString() << QString() << 0 << QString() << reason;
        };
        good("IPv4, http's port", "http://127.0.0.1", "http", "127.0.0.1", 80, "/");
        good("IPv4 with port and path", "http://10.1.2.3:8080/health", "http", "10.1.2.3", 8080,
             "/health");
        good("https's port", "https://svc.example/", "https", "svc.example", 443, "/");
        good("IPv6 without port", "https://[2001:db8::1]/x", "https", "2001:db8::1", 443, "/x");
        good("IPv6 with port", "http://[::1]:8443", "http", "::1", 8443, "/");
        good("IPv4 in IPv6", "http://[::ffff:127.0.0.1]:81/", "http", "::ffff:127.0.0.1", 81, "/");
        good("query kept, fragment dropped", "https://a.example/p/q?x=1&y=%20#top", "https",
             "a.example", 443, "/p/q?x=1&y=%20");
        good("query without path", "http://a.example?x=1", "http", "a.example", 80, "/?x=1");
        good("case of scheme and host", "HTTPS://Svc.Example:443/Path", "https", "svc.example", 443,
             "/Path");
        good("blanks around", "  http://localhost:1/  ", "http", "localhost", 1, "/");
        good("highest port", "http://h:65535", "http", "h", 65535, "/");
        good("empty port", "http://h:/a", "http", "h", 80, "/a");
        good("name in another script", QStringLiteral("http://例子.测试/"), "http",
             QStringLiteral("例子.测试"), 80, "/");
        good("underscore and trailing dot", "http://_svc.a-b.example./", "http",
             "_svc.a-b.example.", 80, "/");
        bad("empty", "", NoUrl);
        bad("only blanks", "   ", NoUrl);
        bad("no scheme", "svc.example/health", Scheme);
        bad("ftp", "ftp://svc.example/", Scheme);
        bad("scheme without slashes", "http:svc.example", Scheme);
        bad("user and password", "https://user:secret@svc.example/", UserInfo);
        bad("user alone", "http://user@svc.example", UserInfo);
        bad("empty host", "http:///path", NoHost);
        bad("port without host", "http://:80/", NoHost);
        bad("port 0", "http://svc.example:0/", BadPort);
        bad("port 65536", "http://svc.example:65536/", BadPort);
        bad("port abc", "http://svc.example:abc/", BadPort);
        bad("signed port", "http://svc.example:+80/", BadPort);
        bad("IPv6 without brackets", "http://::1/",
            "URL中的IPv6地址要写在方括号内,如 http://[::1]:8080/！");
        bad("IPv6 without brackets, port", "http://2001:db8::1:80/",
            "URL中的IPv6地址要写在方括号内,如 http://[::1]:8080/！");
        bad("IPv6 not closed", "http://[::1/", Unclosed);
        bad("not IPv6 in brackets", "http://[svc.example]/", BadIpv6);
        bad("IPv6 zone", "http://[fe80::1%25eth0]/", BadIpv6);
        bad("junk after IPv6", "http://[::1]x/", AfterIpv6);
        bad("IPv4 out of range", "http://300.1.1.1/", BadHost);
        bad("shortened IPv4", "http://127.1/", BadHost);
        bad("host with a backslash", "http://svc\\example/", BadHost);
        bad("label starting with a hyphen", "http://-svc.example/", BadHost);
        bad("blank inside", "http://svc.example/a b", Blanks);
        bad("line break inside", "http://svc.example/\nHost: x", Blanks);
    }
    void url() {
        QFETCH(QString, text);
        QFETCH(QString, scheme);
        QString reason = QStringLiteral("unchanged");
        const std::optional<HttpUrl> url = HttpUrl::parse(text, &reason);
        if (scheme.isEmpty()) {
            QVERIFY(!url);
            QTEST(reason, "reason");
            QVERIFY(!HttpUrl::parse(text)); // without a place for the reason
            return;
        }
        QVERIFY2(url, qPrintable(reason));
        QCOMPARE(url->scheme, scheme);
        QTEST(url->host, "host");
        QTEST(int(url->port), "port");
        QTEST(url->pathAndQuery, "pathAndQuery");
    }

    // Codes accepted by a text, and codes it refuses; a text that is none
    // gives its reason.
    void statusCodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("accepted");
        QTest::addColumn<QList<int>>("refused");
        QTest::addColumn<QString>("reason"); // empty: the text is good
        QTest::newRow("default range")
            << "200-299" << QList<int>{200, 250, 299} << QList<int>{199, 300, 404} << "";
        QTest::newRow("list of codes and ranges")
            << "200-299,301,404" << QList<int>{200, 299, 301, 404} << QList<int>{300, 302, 403}
            << "";
        QTest::newRow("blanks around items")
            << " 200 - 204 , 500 " << QList<int>{200, 204, 500} << QList<int>{205, 501} << "";
        QTest::newRow("whole span")
            << "100-599" << QList<int>{100, 599} << QList<int>{99, 600} << "";
        QTest::newRow("a single code range")
            << "418-418" << QList<int>{418} << QList<int>{417, 419} << "";
        const QList<int> none;
        QTest::newRow("empty") << "" << none << none << "接受的状态码不能为空,如 200-299,301！";
        QTest::newRow("blanks only")
            << "  " << none << none << "接受的状态码不能为空,如 200-299,301！";
        QTest::newRow("2xx") << "2xx" << none << none << codesRefusal("2xx");
        QTest::newRow("600") << "200,600" << none << none << codesRefusal("600");
        QTest::newRow("99") << "099" << none << none << codesRefusal("099");
        QTest::newRow("four digits") << "2000" << none << none << codesRefusal("2000");
        QTest::newRow("empty item") << "200,,301" << none << none << codesRefusal("");
        QTest::newRow("trailing comma") << "200," << none << none << codesRefusal("");
        QTest::newRow("open range") << "200-" << none << none << codesRefusal("200-");
        QTest::newRow("reversed range")
            << "299-200" << none << none << "接受的状态码范围“299-200”的起点大于终点！";
    }
    void statusCodes() {
        QFETCH(QString, text);
        QFETCH(QList<int>, accepted);
        QFETCH(QList<int>, refused);
        QFETCH(QString, reason);
        QString given;
        const std::optional<HttpStatusCodes> codes = HttpStatusCodes::parse(text, &given);
        QCOMPARE(given, reason);
        QCOMPARE(codes.has_value(), reason.isEmpty());
        for (const int code : accepted)
            QVERIFY2(codes->accepts(code), qPrintable(QString::number(code)));
        for (const int code : refused)
            QVERIFY2(!codes->accepts(code), qPrintable(QString::number(code)));
    }

    void headerLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ByteList>("headers");
        QTest::addColumn<QString>("reason"); // empty: the text is good
        QTest::newRow("none") << "" << ByteList{} << "";
        QTest::newRow("one") << "Authorization: Bearer abc" << ByteList{"Authorization: Bearer abc"}
                             << "";
        QTest::newRow("CR LF, blank lines and blanks")
            << "\r\n  Accept : application/json \r\n\r\nX-Empty:\rX-Tab:\ta\tb\n"
            << ByteList{"Accept: application/json", "X-Empty:", "X-Tab: a\tb"} << "";
        QTest::newRow("colons in the value")
            << "X-Time: 12:00:01" << ByteList{"X-Time: 12:00:01"} << "";
        QTest::newRow("value in UTF-8")
            << QStringLiteral("X-Name: 服务器")
            << ByteList{"X-Name: \xe6\x9c\x8d\xe5\x8a\xa1\xe5\x99\xa8"} << "";
        QTest::newRow("no colon") << "Accept: */*\n\nBearer abc" << ByteList{}
                                  << "请求头第 3 行没有冒号,应写成“名称: 值”！";
        QTest::newRow("empty name") << ": value" << ByteList{} << "请求头第 1 行的名称“”无效！";
        QTest::newRow("blank in the name")
            << "X Forwarded: 1" << ByteList{} << "请求头第 1 行的名称“X Forwarded”无效！";
        QTest::newRow("name in another script")
            << QStringLiteral("名字: 1") << ByteList{}
            << QStringLiteral("请求头第 1 行的名称“名字”无效！");
        QTest::newRow("control in the value")
            << "X-A: 1\nX-B: a\x01z" << ByteList{} << "请求头第 2 行的值含有控制字符！";
    }
    void headerLines() {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QString given;
        const auto headers = HttpHeaderLines::parse(text, &given);
        QCOMPARE(given, reason);
        QCOMPARE(headers.has_value(), reason.isEmpty());
        if (headers)
            QTEST(*headers, "headers");
    }

    void methods_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("method"); // empty: refused
        QTest::newRow("GET") << "GET"
                             << "GET";
        QTest::newRow("head, lower case") << "head"
                                          << "HEAD";
        QTest::newRow("Post, mixed case") << "Post"
                                          << "POST";
        QTest::newRow("PUT with blanks") << " PUT "
                                         << "PUT";
        QTest::newRow("DELETE") << "DELETE"
                                << "";
        QTest::newRow("OPTIONS") << "OPTIONS"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("GET with a path") << "GET /"
                                         << "";
    }
    void methods() {
        QFETCH(QString, text);
        QFETCH(QString, method);
        QCOMPARE(HttpMethod::parse(text).value_or(QString()), method);
        QCOMPARE(HttpMethod::All(), (QStringList{"GET", "HEAD", "POST", "PUT"}));
    }

    // Each operator holding and not holding on one document, paths through
    // objects and arrays, and the details of what cannot hold.
    void jsonConditions_data() {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("holds");
        QTest::addColumn<QString>("detail"); // empty: the condition as written
        const auto row = [](const char* name, const QString& condition, bool holds,
                            const QString& detail = {}, const QByteArray& body = Document) {
            QTest::newRow(name) << condition << body << holds << detail;
        };
        row("== string", R"($.status == "up")", true);
        row("== string, other value", R"($.status == "down")", false);
        row("== number, written otherwise", "$.count == 3.0", true);
        row("== number, other value", "$.count == 4", false);
        row("== true", "$.ok == true", true);
        row("== false", "$.ok == false", false);
        row("== null", "$.none == null", true);
        row("== null, not null", "$.count == null", false);
        row("!= string", R"($.status != "down")", true);
        row("!= string, same", R"($.status != "up")", false);
        row("!= null", "$.count != null", true);
        row("!= null, null", "$.none != null", false);
        row("< number", "$.ratio < 0.75", true);
        row("< number, equal", "$.ratio < 0.5", false);
        row("<= number", "$.ratio <= 0.5", true);
        row("<= number, above", "$.count <= 2", false);
        row("> number, negative", "$.count > -1e3", true);
        row("> number, below", "$.count > 3", false);
        row(">= number", "$.count >= 3", true);
        row(">= number, below", "$.count >= 3.5", false);
        row("< string, lexical", R"($.status < "v")", true);
        row("> string, lexical", R"($.status > "v")", false);
        row("contains substring", R"($.name contains "mon 1.")", true);
        row("contains substring, case", R"($.name contains "Mon")", false);
        row("contains element", "$.tags contains 7", true);
        row("contains element, string", R"($.tags contains "eu")", true);
        row("contains element, absent", R"($.tags contains "us")", false);
        row("exists", "$.a.b[1].c exists", true);
        row("exists, null value", "$.none exists", true);
        row("exists, missing", "$.a.b[2] exists", false, "路径不存在:$.a.b[2]");
        row("nested path and index", "$.a.b[0].c == 10", true);
        row("quoted names", R"($["odd key"]["x.y"] == 1)", true);
        row("no blanks", "$.a.b[0].c>=10", true);
        row("root of a scalar reply", "$ == 5", true, {}, "5");
        row("byte-order mark", "$.x == 1", true, {}, "\xEF\xBB\xBF{\"x\": 1}");
        row("missing member", "$.a.x.y == 1", false, "路径不存在:$.a.x");
        row("index past the end", "$.tags[3] == 1", false, "路径不存在:$.tags[3]");
        row("index into an object", "$.a[0] == 1", false, "路径不存在:$.a[0]");
        row("member of an array", "$.tags.web exists", false, "路径不存在:$.tags.web");
        row("not JSON", "$.x exists", false, "回应不是JSON", "<html>OK</html>");
        row("empty reply", "$ exists", false, "回应不是JSON", "");
        row("two documents", "$ exists", false, "回应不是JSON", "{} {}");
        row("string against number", "$.status == 1", false, "类型不符:$.status 是字符串");
        row("number against string", R"($.count != "3")", false, "类型不符:$.count 是数字");
        row("order of booleans", "$.ok > false", false, "类型不符:$.ok 是布尔值");
        row("order against null", "$.none < 1", false, "类型不符:$.none 是null");
        row("object compared", "$.a == 1", false, "类型不符:$.a 是对象");
        row("number contains", R"($.count contains "3")", false, "类型不符:$.count 是数字");
        row("array ordered", "$.tags < 1", false, "类型不符:$.tags 是数组");
    }
    void jsonConditions() {
        QFETCH(QString, condition);
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        QString reason;
        const std::optional<JsonCondition> parsed = JsonCondition::parse(condition, &reason);
        QVERIFY2(parsed, qPrintable(reason));
        const JsonCondition::Verdict verdict = parsed->evaluate(body);
        QTEST(verdict.holds, "holds");
        QCOMPARE(verdict.detail, detail.isEmpty() ? condition : detail);
    }

    void jsonConditionSyntax_data() {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("reason");
        const QString noPath = QStringLiteral("JSON条件必须以 $ 开头,如 $.a.b[0].c == 1！");
        const QString noOperator =
            QStringLiteral("JSON条件缺少比较符,可用 ==、!=、<、<=、>、>=、contains 或 exists！");
        const QString noValue = QStringLiteral("JSON条件缺少比较的值！");
        const auto step = [](int at) {
            return QStringLiteral(
                       "JSON条件的路径第 %1 个字符处有误,应写成 .名称、[\"名称\"] 或 [序号]！")
                .arg(at);
        };
        const auto value = [](const QString& text) {
            return QStringLiteral("JSON条件的值“%1”无效:字符串要加双引号,数字和 "
                                  "true、false、null 不加！")
                .arg(text);
        };
        QTest::newRow("empty") << "" << noPath;
        QTest::newRow("no dollar") << "a.b == 1" << noPath;
        QTest::newRow("empty name") << "$..b == 1" << step(2);
        QTest::newRow("unclosed index") << "$.a[0 == 1" << step(4);
        QTest::newRow("negative index") << "$.a[-1] == 1" << step(4);
        QTest::newRow("unclosed quoted name") << "$[\"a == 1" << step(2);
        QTest::newRow("no operator") << "$.a" << noOperator;
        QTest::newRow("unknown operator") << "$.a ~= 1" << noOperator;
        QTest::newRow("word operator joined") << "$.a containsx" << noOperator;
        QTest::newRow("no value") << "$.a ==" << noValue;
        QTest::newRow("unquoted string") << "$.a == up" << value("up");
        QTest::newRow("single quotes") << "$.a == 'up'" << value("'up'");
        QTest::newRow("two values") << "$.a == 1, 2" << value("1, 2");
        QTest::newRow("array value") << "$.a contains [1]" << value("[1]");
        QTest::newRow("True capitalised") << "$.a == True" << value("True");
        QTest::newRow("value after exists") << "$.a exists 1"
                                            << "JSON条件的 exists 后面不能有值！";
    }
    void jsonConditionSyntax() {
        QFETCH(QString, condition);
        QString reason;
        QVERIFY(!JsonCondition::parse(condition, &reason));
        QTEST(reason, "reason");
    }
};

QTEST_GUILESS_MAIN(TestHttpSpec)
#include "tst_httpspec.moc"
