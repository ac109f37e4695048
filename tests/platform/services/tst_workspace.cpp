#include "platform/services/Workspace.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using platform::Workspace::Activation;

/// Uses a real default handler: a script that writes its arguments and environment to a file.
class WorkspaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init() { QFile::remove(notesPath()); }

    void passesTheTextAsOneArgument_data();
    void passesTheTextAsOneArgument();
    void showsAFolder();
    void reportsAMissingHandler();
    void refusesOtherTexts_data();
    void refusesOtherTexts();
    void refusesLocalFiles_data();
    void refusesLocalFiles();

private:
    QString notesPath() const { return m_folder.filePath(u"handler.notes"_s); }
    QList<QByteArray> notes() const;

    QTemporaryDir m_folder;
};

namespace {

// Renamed at the end, so that the file is complete when it exists.
constexpr auto handlerScript = R"(#!/bin/sh
notes="${0%/*}/handler.notes"
{
    for argument; do printf '%s\n' "$argument"; done
    printf '%s\n' "${XDG_ACTIVATION_TOKEN-unset}" "${DESKTOP_STARTUP_ID-unset}"
} > "$notes.part"
mv "$notes.part" "$notes"
)";

void writeFile(const QString& path, const QByteArray& contents)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QFile::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

} // namespace

void WorkspaceTest::initTestCase()
{
    const QString script = m_folder.filePath(u"handler"_s);
    writeFile(script, handlerScript);
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    writeFile(qEnvironmentVariable("XDG_DATA_HOME") + u"/applications/noting.desktop"_s,
        "[Desktop Entry]\nType=Application\nName=Noting\nStartupNotify=true\nExec="
            + script.toUtf8() + " %u\n");
    writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/mimeapps.list"_s,
        "[Default Applications]\n"
        "x-scheme-handler/https=noting.desktop\n"
        "x-scheme-handler/mailto=noting.desktop\n"
        "x-scheme-handler/tel=noting.desktop\n"
        "x-scheme-handler/bitcoin=noting.desktop\n"
        "x-scheme-handler/file=noting.desktop\n"
        "inode/directory=noting.desktop\n");
    // The handler must not get the tokens of this process.
    qputenv("XDG_ACTIVATION_TOKEN", "ours");
    qputenv("DESKTOP_STARTUP_ID", "ours");
}

QList<QByteArray> WorkspaceTest::notes() const
{
    QFile file(notesPath());
    if (!file.open(QFile::ReadOnly)) {
        return {};
    }
    return file.readAll().trimmed().split('\n');
}

void WorkspaceTest::passesTheTextAsOneArgument_data()
{
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const QString& text) { QTest::newRow(name) << text; };
    row("plain", u"https://example.org/a?b=c&d=e#f"_s);
    row("capital letters", u"HTTPS://EXAMPLE.org/A"_s);
    row("capital letters in a host", u"bitcoin://1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa"_s);
    row("number as a host", u"tel://2025550123"_s);
    row("plus in a host", u"tel://+12025550123"_s);
    row("escaped host", u"https://ex%41mple.org/"_s);
    row("escapes without need", u"https://example.org/%7E%41%2d"_s);
    row("escapes of either case", u"https://example.org/%c3%A4%2f"_s);
    row("dots", u"https://example.org/a/./../b//c/."_s);
    row("empty parts", u"https://@example.org:/?#"_s);
    row("zeros", u"https://0127.00.0.01:0080/"_s);
    row("default port", u"https://example.org:443"_s);
    row("IPv6 address", u"https://[2001:DB8:0:0:0:0:0:1]/"_s);
    row("password", u"https://user:p%40ss@example.org/"_s);
    row("command substitution", u"https://example.org/$(id)"_s);
    row("separators", u"https://example.org/;id;&&id"_s);
    row("quotes", u"https://example.org/'a'('b"_s);
    row("escaped space and line", u"https://example.org/a%20b%0Ac"_s);
    row("dashes", u"https://example.org/--new-window,-x"_s);
    row("field codes", u"https://example.org/%25u%25F%25%25/%FF"_s);
    row("variables", u"https://example.org/~/$HOME/*?!"_s);
    row("another scheme", u"mailto:-someone@example.org?subject=a&body=b"_s);
}

void WorkspaceTest::passesTheTextAsOneArgument()
{
    QFETCH(QString, text);

    for (const auto activation : { Activation::Foreground, Activation::Background }) {
        QFile::remove(notesPath());
        QVERIFY(platform::Workspace::open(text, activation));
        QTRY_COMPARE(notes(), QList<QByteArray>({ text.toUtf8(), "unset", "unset" }));
    }
}

void WorkspaceTest::showsAFolder()
{
    const QString path = m_folder.filePath(u"a folder; $(id)"_s);
    QVERIFY(QDir().mkpath(path));
    QVERIFY(platform::Workspace::showFolder(path));
    QTRY_COMPARE(notes(), QList<QByteArray>({ path.toUtf8(), "unset", "unset" }));

    QVERIFY(!platform::Workspace::showFolder(path + u"/missing"_s));
}

void WorkspaceTest::reportsAMissingHandler()
{
    const QString url = u"nobody-handles-this:something"_s;
    QVERIFY(!platform::Workspace::open(url));
    QVERIFY(!platform::Workspace::open(url, Activation::Background));
}

void WorkspaceTest::refusesOtherTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("no scheme") << u"example.org/page"_s;
    QTest::newRow("path") << m_folder.path();
    QTest::newRow("option") << u"--help"_s;
    QTest::newRow("option with a colon") << u"--url:https://example.org"_s;
    QTest::newRow("space") << u"https://example.org/a b"_s;
    QTest::newRow("leading space") << u" https://example.org/"_s;
    QTest::newRow("line end") << u"https://example.org/\n"_s;
    QTest::newRow("NUL") << u"https://example.org/"_s + QChar(u'\0');
    QTest::newRow("other scripts") << u"https://example.org/Gr\u00fc\u00dfe"_s;
}

void WorkspaceTest::refusesOtherTexts()
{
    QFETCH(QString, text);
    QVERIFY(!platform::Workspace::open(text));
    QVERIFY(!platform::Workspace::open(text, Activation::Background));
}

void WorkspaceTest::refusesLocalFiles_data()
{
    QTest::addColumn<QString>("scheme");
    for (const char* scheme : { "file", "FILE", "File", "fIlE" }) {
        QTest::newRow(scheme) << QString::fromLatin1(scheme);
    }
}

void WorkspaceTest::refusesLocalFiles()
{
    QFETCH(QString, scheme);
    for (const QString& rest : { u"://localhost"_s, u"://"_s, u":"_s, u"://user@localhost:80"_s }) {
        for (const auto activation : { Activation::Foreground, Activation::Background }) {
            QVERIFY(!platform::Workspace::open(scheme + rest + m_folder.path(), activation));
        }
    }
    // Only this one is opened.
    QVERIFY(platform::Workspace::open(u"https://example.org/"_s));
    QTRY_COMPARE(notes().value(0), "https://example.org/");
}

VELLUMCAP_TEST(WorkspaceTest)

#include "tst_workspace.moc"
