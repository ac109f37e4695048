#include "app/LinkRule.h"
#include "tests/support/TestMain.h"

using namespace Qt::StringLiterals;

using vellumcap::isLink;

/// Expected answers are by the grammar of RFC 3986, appendix A.
class LinkRuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recognisesLinks_data();
    void recognisesLinks();
    void recognisesHosts_data();
    void recognisesHosts();
    void recognisesSchemes_data();
    void recognisesSchemes();
    void checksCharactersOfEachPart_data();
    void checksCharactersOfEachPart();
    void checksEscapesInEachPart_data();
    void checksEscapesInEachPart();
    void readsNothingBeyondTheText();
    void recognisesLongTexts();
};

namespace {

struct Row {
    const char* text;
    bool isLink;
};

constexpr Row texts[] = {
    { "https://example.org/a/b?c=d&e=f#g", true },
    { "http://example.org", true },
    { "HTTP://EXAMPLE.ORG/", true },
    { "https://user@example.org:8443/x", true },
    { "https://user:password@example.org/", true },
    { "https://:@example.org/", true },
    { "https://@example.org/", true },
    { "ftp://a:b:c@example.org/", true },
    { "http://example.org/a%20b", true },
    { "http://example.org/%7Ea", true },
    { "http://example.org/it's", true },
    { "http://example.org//", true },
    { "http://example.org//a//b/../c", true },
    { "http://example.org?query", true },
    { "http://example.org#fragment", true },
    { "http://example.org?", true },
    { "http://example.org#", true },
    { "http://example.org?#", true },
    { "http://example.org/?a?b/c:d@e", true },
    { "http://example.org/#a?b/c:d@e", true },
    { "http://example.org:80", true },
    { "http://example.org:", true },
    { "http://example.org:/", true },
    { "http://example.org:0/", true },
    { "http://example.org:65535/", true },
    { "http://example.org:65536/", true },
    { "http://example.org:00080/", true },
    { "http://example.org:123456789012345678901234567890/", true },
    { "tel://2025550123", true },
    { "sms://+4912", true },
    { "bitcoin://1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa?amount=0.1", true },
    { "otpauth://totp/Name:someone@example.org?secret=ABC&issuer=Name", true },
    { "file://localhost/etc/passwd", true },
    { "smb://some_host/share", true },
    { "geo://52.5,13.4", true },
    { "x://y", true },
    { "urn://a~b", true },
    { "javascript://example.org/%0Aalert(1)", true },

    { "", false },
    { ":", false },
    { "://", false },
    { "/", false },
    { "//", false },
    { "http", false },
    { "http:", false },
    { "http:/", false },
    { "http://", false },
    { "http:///", false },
    { "http:///path", false },
    { "http://?query", false },
    { "http://#fragment", false },
    { "http://:80", false },
    { "http://:80/", false },
    { "http://user@", false },
    { "http://user@/", false },
    { "http://user@:80/", false },
    { "http://user:password@/", false },
    { "http:example.org", false },
    { "http:/example.org", false },
    { "http:?//example.org", false },
    { "http:#//example.org", false },
    { "example.org", false },
    { "example.org/path", false },
    { "example.org:80", false },
    { "example.org://", false },
    { "//example.org/path", false },
    { "://example.org/path", false },
    { "/http://example.org/", false },
    { "see http://example.org for more", false },
    { "see:http://example.org", false },
    { " http://example.org", false },
    { "http://example.org ", false },
    { "http://example.org\n", false },
    { "\nhttp://example.org", false },
    { "http:// example.org", false },
    { "http://example .org", false },
    { "http ://example.org", false },
    { "http: //example.org", false },
    { "http:/ /example.org", false },
    { "http://example.org/a b", false },
    { "http://example.org/?a b", false },
    { "http://example.org/#a b", false },
    { "mailto:someone@example.org", false },
    { "tel:+491234", false },
    { "WIFI:S:net;T:WPA;P:secret;;", false },
    { "BEGIN:VCARD\nURL:http://example.org\nEND:VCARD", false },
    { "geo:52.5,13.4", false },
    { "urn:isbn:9780000000000", false },
    { "file:/etc/passwd", false },
    { "file:///etc/passwd", false },
    { "http://a@b@example.org/", false },
    { "http://a/b@c:80:90#d#e", false },
    { "http://example.org:80:90/", false },
    { "http://example.org::80/", false },
    { "http://example.org:x/", false },
    { "http://example.org:8o/", false },
    { "http://example.org:-1/", false },
    { "http://example.org:+80/", false },
    { "http://example.org:80a/", false },
    { "http://example.org:%38/", false },
    { "http://example.org/#a#b", false },
    { "http://example.org##", false },
    { "http://example.org/[x]", false },
    { "http://example.org/?[x]", false },
    { "http://example.org/#[x]", false },
    { "http://[x]@example.org/", false },
    { "http://example.org\\x", false },
    { "http:\\\\example.org", false },
    { "http://example.org/\x7f", false },
    { "http://ex\u00e4mple.org/", false },
    { "http://example.org/\u00e4", false },
    { "http://user\u00e4@example.org/", false },
    { "http://example.org/?\u6771\u4eac", false },
    { "http://example.org/#\U0001f5dd", false },
    { "h\u00e4ttp://example.org/", false },
    { "http\uff1a//example.org/", false },
    { "http://example\u3002org/", false },
    { "http://example.org:\u0661/", false },
    { "http://[\uff11::]/", false },
};

constexpr Row hosts[] = {
    { "a", true },
    { "1", true },
    { "-", true },
    { ".", true },
    { "..", true },
    { "a.", true },
    { ".a", true },
    { "a..b", true },
    { "-a-", true },
    { "a_b", true },
    { "a~b", true },
    { "+4912", true },
    { "a+b=c", true },
    { "a,b;c", true },
    { "!$&'()*+,;=", true },
    { "%20", true },
    { "ho%20st", true },
    { "%2F%2f%00%ff", true },
    { "%C3%A4.example", true },
    { "xn--exmple-cua.org", true },
    { "XN--A", true },
    { "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa", true },
    { "2025550123", true },
    { "127.0.0.1", true },
    { "127.1", true },
    { "0x7f.0.0.1", true },
    { "999.999.999.999", true },
    { "1.2.3.4.5", true },
    { "01.02.03.04", true },

    { "", false },
    { "a b", false },
    { "a\tb", false },
    { "a<b", false },
    { "a>b", false },
    { "a\"b", false },
    { "a\\b", false },
    { "a^b", false },
    { "a`b", false },
    { "a{b}", false },
    { "a|b", false },
    { "%", false },
    { "%2", false },
    { "%zz", false },
    { "a%", false },
    { "a%2", false },
    { "a%2.b", false },
    { "%%20", false },
    { "%2%30", false },
    { "% 20", false },
    { "%-1", false },
    { "%u00e4", false },

    { "[::]", true },
    { "[::1]", true },
    { "[1::]", true },
    { "[2001:db8::1]", true },
    { "[2001:DB8::aBcD]", true },
    { "[1:2:3:4:5:6:7:8]", true },
    { "[0001:0002:0003:0004:0005:0006:0007:0008]", true },
    { "[::2:3:4:5:6:7:8]", true },
    { "[1::3:4:5:6:7:8]", true },
    { "[1:2::4:5:6:7:8]", true },
    { "[1:2:3::5:6:7:8]", true },
    { "[1:2:3:4::6:7:8]", true },
    { "[1:2:3:4:5::7:8]", true },
    { "[1:2:3:4:5:6::8]", true },
    { "[1:2:3:4:5:6:7::]", true },
    { "[1:2:3:4:5:6:1.2.3.4]", true },
    { "[::1.2.3.4]", true },
    { "[::ffff:255.255.255.255]", true },
    { "[1::0.0.0.0]", true },
    { "[1:2:3:4:5::1.2.3.4]", true },
    { "[1:2:3:4::6:1.2.3.4]", true },
    { "[::2:3:4:5:6:1.2.3.4]", true },
    { "[v1.a]", true },
    { "[V1.a]", true },
    { "[vAf09.a:b]", true },
    { "[v1.!$&'()*+,;=:-._~]", true },

    { "[]", false },
    { "[", false },
    { "]", false },
    { "[[::1]]", false },
    { "[::1", false },
    { "::1]", false },
    { "::1", false },
    { "1:2:3:4:5:6:7:8", false },
    { "a[::1]", false },
    { "a::1]", false },
    { "[v1.ab", false },
    { "[::1]a", false },
    { "[::1].", false },
    { "[::1][::1]", false },
    { "[:]", false },
    { "[:::]", false },
    { "[::::]", false },
    { "[1]", false },
    { "[1:2]", false },
    { "[1:2:3:4:5:6:7]", false },
    { "[1:2:3:4:5:6:7:8:9]", false },
    { "[1:2:3:4:5:6:7:]", false },
    { "[:2:3:4:5:6:7:8]", false },
    { "[1:2:3:4:5:6:7:8:]", false },
    { "[:1:2:3:4:5:6:7:8]", false },
    { "[1:2:3:4:5:6:7:8::]", false },
    { "[::1:2:3:4:5:6:7:8]", false },
    { "[1:2:3:4::5:6:7:8]", false },
    { "[1::2::3]", false },
    { "[1:::2]", false },
    { "[12345::]", false },
    { "[::12345]", false },
    { "[g::]", false },
    { "[::-1]", false },
    { "[::+1]", false },
    { "[:: 1]", false },
    { "[::%31]", false },
    { "[1.2.3.4]", false },
    { "[1.2.3.4::]", false },
    { "[::1.2.3.4:5]", false },
    { "[1:2:3:4:5:6:7:1.2.3.4]", false },
    { "[1:2:3:4:5:6::1.2.3.4]", false },
    { "[1:2:3:4:5:1.2.3.4]", false },
    { "[::1.2.3]", false },
    { "[::1.2.3.4.5]", false },
    { "[::1.2.3.]", false },
    { "[::.2.3.4]", false },
    { "[::1..3.4]", false },
    { "[::1.2.3.256]", false },
    { "[::300.2.3.4]", false },
    { "[::1.2.3.1000]", false },
    { "[::1.2.3.04]", false },
    { "[::00.2.3.4]", false },
    { "[::1.2.3.+4]", false },
    { "[::1.2.3.-0]", false },
    { "[::1.2.3.4f]", false },
    { "[fe80::1%25eth0]", false },
    { "[fe80::1%eth0]", false },
    { "[v]", false },
    { "[v.]", false },
    { "[v1]", false },
    { "[v1.]", false },
    { "[v.a]", false },
    { "[vg.a]", false },
    { "[1.a]", false },
    { "[v1.%20]", false },
    { "[v1.@]", false },
    { "[v1.a/b]", false },
    { "[v1.[a]]", false },
};

constexpr Row schemes[] = {
    { "a", true },
    { "Z", true },
    { "http", true },
    { "HtTpS", true },
    { "a1", true },
    { "a+", true },
    { "a-", true },
    { "a.", true },
    { "made-up+1.0", true },
    { "z39.50r", true },

    { "", false },
    { "1", false },
    { "1http", false },
    { "+a", false },
    { "-a", false },
    { ".a", false },
    { "--help", false },
    { "a_b", false },
    { "a~b", false },
    { "a%41", false },
    { "a b", false },
    { "a/b", false },
    { "a?b", false },
    { "a#b", false },
    { "a@b", false },
    { "a:b", false },
    { "a,b", false },
    { "a*", false },
    { "\u00e4", false },
};

template <std::size_t count> void addRows(const Row (&rows)[count])
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("link");
    for (const Row& row : rows) {
        QTest::addRow("\"%s\"", row.text) << QString::fromUtf8(row.text) << row.isLink;
    }
}

constexpr QStringView letters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr QStringView digits = u"0123456789";
constexpr QStringView unreserved = u"-._~";
constexpr QStringView subDelims = u"!$&'()*+,;=";

QString joined(std::initializer_list<QStringView> parts)
{
    QString all;
    for (const QStringView part : parts) {
        all += part;
    }
    return all;
}

} // namespace

void LinkRuleTest::recognisesLinks_data()
{
    addRows(texts);
}

void LinkRuleTest::recognisesLinks()
{
    QFETCH(QString, text);
    QFETCH(bool, link);
    QCOMPARE(isLink(text), link);
}

void LinkRuleTest::recognisesHosts_data()
{
    addRows(hosts);
}

void LinkRuleTest::recognisesHosts()
{
    QFETCH(QString, text);
    QFETCH(bool, link);
    for (const QString& pattern : { u"http://%1"_s, u"x-made.up+1://%1/path/to?a=b#c"_s,
             u"tel://%1?a"_s, u"a://%1#b"_s, u"a://%1:80/"_s, u"a://user:1@%1:1/"_s }) {
        const QString whole = QString(pattern).replace(u"%1"_s, text);
        QVERIFY2(isLink(whole) == link, qUtf8Printable(whole));
    }
}

void LinkRuleTest::recognisesSchemes_data()
{
    addRows(schemes);
}

void LinkRuleTest::recognisesSchemes()
{
    QFETCH(QString, text);
    QFETCH(bool, link);
    QCOMPARE(isLink(text + u"://host/path"_s), link);
}

void LinkRuleTest::checksCharactersOfEachPart_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("allowed");
    const auto row
        = [](const char* name, const QString& before, const QString& after, QStringView allowed) {
              QTest::newRow(name) << before << after << allowed.toString();
          };
    const QString plain = joined({ letters, digits, unreserved, subDelims });
    row("first of the scheme", QString(), u"b://host/"_s, letters);
    row("scheme", u"a"_s, u"b://host/"_s, joined({ letters, digits, u"+-." }));
    // "/", "?" and "#" end the host that would otherwise be user information.
    row("user information", u"a://user"_s, u"x@host/"_s, plain + u":/?#"_s);
    row("host", u"a://host"_s, u"name/"_s, plain + u"@/?#"_s);
    row("end of the host", u"a://host"_s, u"1/"_s, plain + u"@/?#:"_s);
    row("port", u"a://host:8"_s, u"0/"_s, joined({ digits, u"@/?#" }));
    row("path", u"a://host/p"_s, u"q?r#s"_s, plain + u":@/?"_s);
    row("query", u"a://host/p?q"_s, u"r#s"_s, plain + u":@/?"_s);
    row("fragment", u"a://host/p?q#r"_s, u"s"_s, plain + u":@/?"_s);
    row("IPv6 address", u"a://[::"_s, u"]/"_s, u"0123456789abcdefABCDEF"_s);
    row("future address", u"a://[v1."_s, u"]/"_s, plain + u":"_s);
}

void LinkRuleTest::checksCharactersOfEachPart()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, allowed);
    for (char16_t code = 0; code < 0x300; ++code) {
        const QString text = before + QChar(code) + after;
        QVERIFY2(isLink(text) == allowed.contains(QChar(code)), qUtf8Printable(text));
    }
}

void LinkRuleTest::checksEscapesInEachPart_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::newRow("user information") << u"a://x%1y@host/"_s;
    QTest::newRow("host") << u"a://x%1y:80/"_s;
    QTest::newRow("path") << u"a://host/x%1y?z#z"_s;
    QTest::newRow("query") << u"a://host/?x%1y#z"_s;
    QTest::newRow("fragment") << u"a://host/#x%1y"_s;
    QTest::newRow("end") << u"a://host/#x%1"_s;
}

void LinkRuleTest::checksEscapesInEachPart()
{
    QFETCH(QString, pattern);
    const auto with
        = [&](QStringView escape) { return QString(pattern).replace(u"%1"_s, escape.toString()); };
    for (const QStringView good : { u"%00", u"%7E", u"%7e", u"%fF", u"%2525", u"%25%32%35" }) {
        QVERIFY2(isLink(with(good)), qUtf8Printable(with(good)));
    }
    for (const QStringView bad : { u"%", u"%2", u"%%", u"%g0", u"%0g", u"%2%35", u"% 1", u"%/0",
             u"%20 ", u"%20%", u"%20<" }) {
        QVERIFY2(!isLink(with(bad)), qUtf8Printable(with(bad)));
    }
}

void LinkRuleTest::readsNothingBeyondTheText()
{
    const QStringView text = u"http://a/%20";
    QVERIFY(isLink(text));
    QVERIFY(!isLink(text.chopped(1)));
    QVERIFY(!isLink(text.chopped(2)));
}

void LinkRuleTest::recognisesLongTexts()
{
    const QString label(64, u'a');
    const QString many(20'000, u'b');
    QVERIFY(isLink(u"http://"_s + label + u".example/"_s));
    QVERIFY(isLink(u"http://"_s + many));
    QVERIFY(isLink(many + u"://"_s + many + u':' + QString(20'000, u'1') + u'/' + many));
    QVERIFY(!isLink(u"http://"_s + many + u' '));
    QVERIFY(!isLink(u"http://["_s + u"1:"_s.repeated(10'000) + u"]/"_s));
    QVERIFY(!isLink(u"http://[::1.2.3."_s + QString(1'000, u'9') + u"]/"_s));
}

VELLUMCAP_TEST(LinkRuleTest)
#include "tst_linkrule.moc"
