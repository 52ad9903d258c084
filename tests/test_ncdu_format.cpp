// ncdu's JSON export format: what the reader accepts and builds (with the
// counting rules of a scan), every malformed input with its error and byte
// offset, and the writer's exact bytes.
#include "file_system_entry.h"
#include "name_codec.h"
#include "ncdu_parser.h"
#include "ncdu_tree_builder.h"
#include "ncdu_writer.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The array opener, major version 1 and minor 2, and a metadata object with the timestamp
// 1700000000, ending just before the root folder; tests append the root folder and the closing
// brackets themselves.
const QByteArray kHead = "[1,2,{\"progname\":\"t\",\"timestamp\":1700000000},\n";

// Wraps the text in a read-only QBuffer and hands it to NcduTreeBuilder::Read with the optional
// stop callback; the buffer is a local, so only the returned result outlives the call.
NcduTreeBuilder::Result read(const QByteArray& text, const std::function<bool()>& stop = {}) {
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return NcduTreeBuilder::Read(buffer, stop);
}

// What a writer put into a file.
QByteArray written(const std::function<void(NcduWriter&)>& write) {
    // On any failure a message string is returned in place of the file's bytes, so a later
    // comparison against expected bytes fails and shows that message.
    QTemporaryFile file;
    if (!file.open()) return "cannot open a temporary file";
    NcduWriter writer(file.handle());
    write(writer);
    // Finish has to come before the read back, since output may still sit in the writer's buffer
    // until then.
    if (!writer.Finish()) return "write error";
    // The writer wrote through the raw descriptor, not through the QFile, so the read starts from
    // an explicit seek to the beginning.
    file.seek(0);
    return file.readAll();
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that its partner runs
// once per row.
class TestNcduFormat : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void filesRowHoldsTheOwnFiles_data();
    void filesRowHoldsTheOwnFiles();
    void namesKeepTheirBytes();
    void allocatedBytesInDiskUsageMode();
    void malformed_data();
    void malformed();
    void deepNestingWithoutRecursion();
    void stopEndsWithoutTree();
    void writerBytes_data();
    void writerBytes();
    void everyByteRoundTrips();
    void writeErrorIsKept();
    void unknownFieldsPassThrough();
    void treeTooBigForTheMemory();
};

// The folders column lists the root's sub-folders in the order GetEntrysList gives them after the
// files row, and unreadable is the expected count of GetUnreadableDirs.
void TestNcduFormat::accepted_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<unsigned>("files");
    QTest::addColumn<unsigned>("dirs");
    QTest::addColumn<QStringList>("folders"); // the root's, in order
    QTest::addColumn<unsigned>("unreadable");

    // Minor version 0 and an empty metadata object are accepted; the root alone gives zero bytes,
    // files and folders.
    QTest::newRow("minor 0, nothing but the root") << QByteArray("[1,0,{},[{\"name\":\"/r\"}]]")
                                                   << qint64(0) << 0u << 0u << QStringList() << 0u;
    // Folder sizes are ignored: 10 + 20 + 5 = 35 bytes from a, b and c, so 3 files, and 1 folder
    // because the root is not counted.
    QTest::newRow("files and a folder; folder sizes do not count")
        << kHead + "[{\"name\":\"/r\",\"asize\":4096,\"dsize\":4096},\n"
                   "{\"name\":\"a\",\"asize\":10,\"dsize\":4096},{\"name\":\"b\",\"asize\":20},\n"
                   "[{\"name\":\"s\",\"asize\":4096},{\"name\":\"c\",\"asize\":5}]]]\n"
        << qint64(35) << 3u << 1u << QStringList{"s"} << 0u;
    // Entries marked notreg add neither bytes nor files, even when they carry an asize: only f's
    // single byte is counted.
    QTest::newRow("links, pipes, devices (notreg) count as nothing")
        << kHead + "[{\"name\":\"/r\"},{\"name\":\"l\",\"asize\":3,\"notreg\":true},"
                   "{\"name\":\"p\",\"notreg\":true},{\"name\":\"f\",\"asize\":1}]]"
        << qint64(1) << 1u << 0u << QStringList() << 0u;
    // Both names of inode 9 are counted, 7 + 7 = 14 bytes and 2 files;
    // allocatedBytesInDiskUsageMode shows the allocated case, where an inode counts once.
    QTest::newRow("hard links count once per link, as in a scan")
        << kHead + "[{\"name\":\"/"
                   "r\"},{\"name\":\"f\",\"asize\":7,\"ino\":9,\"hlnkc\":true,\"nlink\":2},"
                   "{\"name\":\"g\",\"asize\":7,\"ino\":9,\"hlnkc\":true}]]"
        << qint64(14) << 2u << 0u << QStringList() << 0u;
    // o, k, h and proc come out as empty folders, so k's 9 and kcore's 99 are dropped; the pattern
    // and frmlnk entries and the folder skip with its x=8 vanish, leaving f's 2 bytes, 1 file and
    // 4 folders.
    QTest::newRow("excluded: other and kernel file systems show empty, the rest not at all")
        << kHead +
               "[{\"name\":\"/r\"},{\"name\":\"o\",\"excluded\":\"otherfs\"},"
               "{\"name\":\"k\",\"asize\":9,\"excluded\":\"kernfs\"},{\"name\":\"h\",\"excluded\":"
               "\"othfs\"},"
               "{\"name\":\"pat\",\"asize\":50,\"excluded\":\"pattern\"},"
               "{\"name\":\"fl\",\"asize\":50,\"excluded\":\"frmlnk\"},"
               "[{\"name\":\"proc\",\"excluded\":\"kernfs\"},{\"name\":\"kcore\",\"asize\":99}],"
               "[{\"name\":\"skip\",\"excluded\":\"pattern\"},[{\"name\":\"in\"},{\"name\":\"x\","
               "\"asize\":8}]],"
               "{\"name\":\"f\",\"asize\":2}]]"
        << qint64(2) << 1u << 4u << QStringList{"h", "k", "o", "proc"} << 0u;
    // The file with read_error still counts as one file of 0 bytes; both folders are listed and
    // the count of unreadable ones is 2.
    QTest::newRow("read_error on a folder and on a file")
        << kHead + "[{\"name\":\"/r\"},[{\"name\":\"nr\",\"read_error\":true}],"
                   "[{\"name\":\"d\"},{\"name\":\"f\",\"read_error\":true}]]]"
        << qint64(0) << 1u << 2u << QStringList{"d", "nr"} << 2u;
    // Folders carry no sizes and every entry has mtime or items; the pipe has no notreg, so it
    // counts as a file of 0 bytes beside f's 5, and the folders a and b make 2.
    QTest::newRow("gdu: no sizes on folders, items and mtime, a pipe as a file")
        << QByteArray(
               "[1,2,{\"progname\":\"gdu\",\"progver\":\"5.22.0\",\"timestamp\":1797134795},\n"
               "[{\"name\":\"/tmp/t\",\"mtime\":1797134795},\n"
               "[{\"name\":\"a\",\"mtime\":1797134795},\n"
               "{\"name\":\"f\",\"asize\":5,\"dsize\":4096,\"mtime\":1797134795},\n"
               "[{\"name\":\"b\",\"mtime\":1797134795,\"items\":3}\n],\n"
               "{\"name\":\"sl\",\"asize\":3,\"mtime\":1797134795,\"notreg\":true},\n"
               "{\"name\":\"fifo\",\"mtime\":1797134795}]]]")
        << qint64(5) << 2u << 2u << QStringList{"a"} << 0u;
    // Unknown fields are skipped whatever their shape: nested arrays and objects, a string holding
    // an escaped quote and a bracket, a negative fraction and a fractional timestamp; only f's
    // asize 4 counts.
    QTest::newRow("unknown fields of any shape, in the metadata too")
        << QByteArray("[1,1,{\"x\":[{\"y\":[]},{},[[\"\\\"]\"]]],\"t\":-1.5e3,\"timestamp\":12.5},"
                      "[{\"name\":\"/r\",\"uid\":0,\"z\":{\"a\":[1,{\"b\":null}],\"c\":true}},"
                      "{\"name\":\"f\",\"extra\":false,\"asize\":4,\"more\":[[[]]]}]]")
        << qint64(4) << 1u << 0u << QStringList() << 0u;
    // Spaces, tabs, CR and LF between all tokens, and around the whole text, are accepted.
    QTest::newRow("white space wherever JSON allows it")
        << QByteArray(" [ 1 ,\t2 ,\r\n { } , [ { \"name\" : \"/r\" } , { \"name\" : \"f\" , "
                      "\"asize\" : 6 } ] ] \n")
        << qint64(6) << 1u << 0u << QStringList() << 0u;
    // 2^63 - 1 plus 1 would overflow; the sum stays at the qint64 maximum instead of wrapping,
    // while the count of files is still 2.
    QTest::newRow("sizes up to 2^63 - 1, sums held at the top")
        << kHead +
               "[{\"name\":\"/"
               "r\"},{\"name\":\"a\",\"asize\":9223372036854775807},{\"name\":\"b\",\"asize\":1}]]"
        << std::numeric_limits<qint64>::max() << 2u << 0u << QStringList() << 0u;
}

// Checks the totals of each accepted row, then that HoldsUnreadable is true exactly when the count
// of unreadable folders is above zero.
void TestNcduFormat::accepted() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, bytes);
    QFETCH(unsigned, files);
    QFETCH(unsigned, dirs);
    QFETCH(QStringList, folders);
    QFETCH(unsigned, unreadable);
    const auto result = read(text);
    QVERIFY2(result.tree, qPrintable(result.error));
    FileSystemEntry* root = result.tree.data();
    QCOMPARE(root->GetTotalSize(), bytes);
    QCOMPARE(root->GetTotalFiles(), files);
    QCOMPARE(root->GetTotalDirs(), dirs);
    QCOMPARE(root->GetUnreadableDirs(), unreadable);
    QCOMPARE(root->HoldsUnreadable(), unreadable > 0);
    QStringList names;
    const QList<FolderInfo> rows = root->GetEntrysList();
    // Row 0 is the folder's own files, so names start at 1; each other row must name a sub-folder
    // whose parent pointer is the root.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        names << rows[i].name;
        QCOMPARE(root->GetSubFolder(rows[i].name)->GetParent(), root);
    }
    QCOMPARE(names, folders);
}

// The files row is the folder's own files, also where sums reach the top.
void TestNcduFormat::filesRowHoldsTheOwnFiles_data() {
    // own is the expected size of row 0 of the root's GetEntrysList.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("own");
    // The qint64 maximum, the value at which sums are held.
    const qint64 top = std::numeric_limits<qint64>::max();
    // The root has f=6 and a sub-folder s with g=2: the files row is 6, not the total 8.
    QTest::newRow("files beside a sub-folder")
        << kHead + "[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":6},"
                   "[{\"name\":\"s\"},{\"name\":\"g\",\"asize\":2}]]]"
        << qint64(6);
    // a and b together reach the maximum; the files row stays there and s's 3 bytes do not change
    // it.
    QTest::newRow("own files at the top, a sub-folder beside")
        << kHead + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":9223372036854775807},"
                   "{\"name\":\"b\",\"asize\":1},[{\"name\":\"s\"},{\"name\":\"g\",\"asize\":3}]]]"
        << top;
    // Only the sub-folder's content reaches the maximum; the root has no files of its own, so its
    // row is 0.
    QTest::newRow("no own files, a sub-folder at the top")
        << kHead + "[{\"name\":\"/r\"},[{\"name\":\"s\"},"
                   "{\"name\":\"g\",\"asize\":9223372036854775807}]]]"
        << qint64(0);
}

void TestNcduFormat::filesRowHoldsTheOwnFiles() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, own);
    const auto result = read(text);
    QVERIFY2(result.tree, qPrintable(result.error));
    // first() is the files row, before any sub-folder rows.
    QCOMPARE(result.tree->GetEntrysList().first().size, own);
}

// JSON escapes in names must come out as the bytes they encode, raw bytes that are not valid UTF-8
// must be kept as they stand, and the root's name must become the folder's path.
void TestNcduFormat::namesKeepTheirBytes() {
    const auto result = read(
        kHead + "[{\"name\":\"/data/x\"},"
                "[{\"name\":\"\\u00e9\\ud83d\\ude00\\n\\\"\\\\\"},{\"name\":\"f\",\"asize\":1}],"
                "[{\"name\":\"raw\xff\xfe\"},[{\"name\":\"in\"},{\"name\":\"g\",\"asize\":2}]],"
                "[{\"name\":\"B\"}],[{\"name\":\"a\"}]]]");
    QVERIFY2(result.tree, qPrintable(result.error));
    FileSystemEntry* root = result.tree.data();
    QCOMPARE(result.timestamp, qint64(1700000000));
    QCOMPARE(root->GetDir().path(), QStringLiteral("/data/x"));
    const QByteArray escaped = "\xc3\xa9\xf0\x9f\x98\x80\n\"\\";
    FileSystemEntry* e = root->GetSubFolder(QString::fromUtf8(escaped));
    QVERIFY(e);
    QCOMPARE(e->GetTotalSize(), 1);
    QCOMPARE(e->GetNativePath(), "/data/x/" + escaped);
    // A name that is not valid UTF-8 is looked up through name_codec::Decode, while GetNativePath
    // still gives the raw bytes back.
    FileSystemEntry* raw = root->GetSubFolder(name_codec::Decode("raw\xff\xfe", 5));
    QVERIFY(raw);
    QCOMPARE(raw->GetNativePath(), QByteArray("/data/x/raw\xff\xfe"));
    FileSystemEntry* in = raw->GetSubFolder(QStringLiteral("in"));
    QVERIFY(in);
    QCOMPARE(in->GetParent(), raw);
    QCOMPARE(in->GetTotalSize(), 2);
    // raw has no files of its own, so its total is in's 2 bytes.
    QCOMPARE(raw->GetTotalSize(), 2);
    // Sorted as a scan sorts: by UTF-16 code units.
    QStringList order;
    // mid(1) leaves out the files row.
    for (const FolderInfo& row : root->GetEntrysList().mid(1))
        order << row.name;
    // B comes before a because upper-case letters have lower UTF-16 code units; the names from raw
    // bytes and from escapes follow.
    QCOMPARE(order, (QStringList{"B", "a", "raw" + name_codec::Decode("\xff\xfe", 2),
                                 QString::fromUtf8(escaped)}));
}

// Allocated total: root 4096, a 4096, h1 8192, s 4096 plus l's 512 with h2 skipped as inode 9
// already seen on dev 3, t 4096 plus h3's 8192 because dev 5 is new; apparent is a 10 plus three
// times 7 = 31.
void TestNcduFormat::allocatedBytesInDiskUsageMode() {
    // dsize of everything, folders and notreg too; a hard-linked inode once
    // per device, where it first appears; dev inherited from the parent.
    const auto result = read(
        kHead +
        "[{\"name\":\"/r\",\"dsize\":4096,\"dev\":3},{\"name\":\"a\",\"asize\":10,\"dsize\":4096},"
        "{\"name\":\"h1\",\"asize\":7,\"dsize\":8192,\"ino\":9,\"nlink\":2},"
        "[{\"name\":\"s\",\"dsize\":4096},{\"name\":\"h2\",\"asize\":7,\"dsize\":8192,\"ino\":9,"
        "\"hlnkc\":true},"
        "{\"name\":\"l\",\"asize\":3,\"dsize\":512,\"notreg\":true}],"
        "[{\"name\":\"t\",\"dev\":5,\"dsize\":4096},"
        "{\"name\":\"h3\",\"asize\":7,\"dsize\":8192,\"ino\":9,\"nlink\":2}],"
        "{\"name\":\"o\",\"dsize\":4096,\"excluded\":\"otherfs\"}]]");
    QVERIFY2(result.tree, qPrintable(result.error));
    FileSystemEntry* root = result.tree.data();
    QCOMPARE(root->GetTotalSize(SizeMode::Apparent), 31);
    // o's dsize of 4096 adds nothing, as it is excluded as another file system.
    QCOMPARE(root->GetTotalSize(SizeMode::Allocated), 4096 + 4096 + 8192 + 4608 + 12288);
    const QList<FolderInfo> rows = root->GetEntrysList(SizeMode::Allocated);
    // The files row, then o, s and t as sorted rows.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].size, 4096 + 4096 + 8192); // the files row: own blocks and the files'
    QCOMPARE(rows[1].name, QStringLiteral("o"));
    // The excluded folder o is listed with 0 bytes, and its dsize is not counted.
    QCOMPARE(rows[1].size, 0);
    QVERIFY(root->GetSubFolder(QStringLiteral("o"))->IsOtherFileSystem());
    // s holds its own 4096 and l's 512; h2 shares inode 9 with h1 on dev 3, inherited from the
    // root, so it adds nothing.
    QCOMPARE(rows[2].size, 4608);
    // t is on dev 5, so inode 9 counts again there: 4096 + 8192 = 12288.
    QCOMPARE(rows[3].size, 12288);
    // Every entry here that needs a dsize has one, so none is counted as lacking it.
    QCOMPARE(result.withoutDiskUsage, 0u);

    // An export without any dsize (an old or a foreign one): the sizes stand
    // in, and the entries are counted. One dsize anywhere makes the missing
    // ones 0, as ncdu leaves out a dsize of 0.
    const QByteArray noDsize = kHead +
                               "[{\"name\":\"/r\",\"asize\":4096},{\"name\":\"a\",\"asize\":10},"
                               "[{\"name\":\"s\"},{\"name\":\"b\",\"asize\":5}]]]";
    // With no dsize anywhere, allocated mode uses the files' asize, 10 + 5, while the root's asize
    // of 4096 adds nothing.
    const auto bare = read(noDsize);
    QVERIFY2(bare.tree, qPrintable(bare.error));
    QCOMPARE(bare.tree->GetTotalSize(SizeMode::Allocated), 10 + 5);
    QCOMPARE(bare.tree->GetSubFolder(QStringLiteral("s"))->GetTotalSize(SizeMode::Allocated), 5);
    QCOMPARE(bare.withoutDiskUsage, 4u); // the two folders, a and b
    // chopped(2) drops the final two brackets, so c lands in the root after s; its dsize makes
    // every missing dsize 0, and the total becomes c's 512 alone.
    const auto some = read(noDsize.chopped(2) + ",{\"name\":\"c\",\"asize\":3,\"dsize\":512}]]");
    QVERIFY2(some.tree, qPrintable(some.error));
    QCOMPARE(some.tree->GetTotalSize(SizeMode::Allocated), 512);
    QCOMPARE(some.withoutDiskUsage, 0u);
}

// Each row gives the byte offset the reader must report and its message; r is the length of the
// shared prefix, so offsets count into the text appended to it.
void TestNcduFormat::malformed_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("error");
    const QByteArray root = kHead + "[{\"name\":\"/r\"}";
    const qint64 r = root.size();
    // Finds the offset of a needle, used where the error points at a later duplicate rather than
    // at a fixed distance.
    auto at = [](const QByteArray& text, const char* needle) {
        return qint64(text.indexOf(needle));
    };
    QTest::newRow("empty file") << QByteArray() << qint64(0) << "the file ends too early";
    QTest::newRow("not JSON") << QByteArray("hello") << qint64(0)
                              << "expected '[' (this is not an ncdu export)";
    QTest::newRow("major version 2")
        << QByteArray("[2,0,{},[{\"name\":\"/r\"}]]") << qint64(1) << "major version 2, not 1";
    // The appended entry is exactly 23 bytes long, so the error lies at the end of the input.
    QTest::newRow("truncated in a folder")
        << root + ",{\"name\":\"a\",\"asize\":1}" << r + 23 << "the file ends too early";
    // The opening quote of ab is at r + 9 and the input ends at r + 12, where the error is
    // reported.
    QTest::newRow("truncated in a string")
        << root + ",{\"name\":\"ab" << r + 12 << "the file ends inside a string";
    // The bracket that should have been ',' or '}' sits at byte 12 of the appended text.
    QTest::newRow("folder closed by }")
        << root + ",{\"name\":\"a\"]]]" << r + 12 << "expected ',' or '}'";
    // The error points at the second '[' where the folder's info object should begin.
    QTest::newRow("folder without its info object")
        << root + ",[[{\"name\":\"a\"}]]]]" << r + 2 << "expected a folder's info object";
    // The '}' at r + 19 closes an array opened at r + 17.
    QTest::newRow("wrong nesting in an unknown field")
        << root + ",{\"name\":\"a\",\"x\":[1}]]" << r + 19 << "wrong nesting";
    // The offset is that of the backslash that starts the escape, not of the bad letter.
    QTest::newRow("invalid escape")
        << root + ",{\"name\":\"a\\qb\"}]]" << r + 11 << "an invalid escape";
    QTest::newRow("lone high surrogate")
        << root + ",{\"name\":\"\\ud800x\"}]]" << r + 10 << "an invalid escape";
    QTest::newRow("lone low surrogate")
        << root + ",{\"name\":\"\\udc00\"}]]" << r + 10 << "an invalid escape";
    QTest::newRow("bad hex digit")
        << root + ",{\"name\":\"\\u12g4\"}]]" << r + 10 << "an invalid escape";
    // The tab must be escaped; a raw tab at r + 11 is refused.
    QTest::newRow("raw control character")
        << root + ",{\"name\":\"a\tb\"}]]" << r + 11 << "a control character in a string";
    // Name errors point at the opening quote of the name's value, at r + 9.
    QTest::newRow("empty name") << root + ",{\"name\":\"\"}]]" << r + 9 << "an empty name";
    // The root's name is checked by the same rule, so the offset is again 9 past the start of its
    // object.
    QTest::newRow("empty root name")
        << kHead + "[{\"name\":\"\"}]]" << kHead.size() + 9 << "an empty name";
    QTest::newRow("name .") << root + ",{\"name\":\".\"}]]" << r + 9 << "the name \".\"";
    // One more '[' than the file rows moves the name's quote to r + 10.
    QTest::newRow("name ..") << root + ",[{\"name\":\"..\"}]]]" << r + 10 << "the name \"..\"";
    QTest::newRow("name with /") << root + ",{\"name\":\"a/b\"}]]" << r + 9 << "a name with \"/\"";
    QTest::newRow("name with NUL")
        << root + ",{\"name\":\"a\\u0000\"}]]" << r + 9 << "a name with a NUL byte";
    const QByteArray twice = root + ",{\"name\":\"a\"},[{\"name\":\"b\"}],{\"name\":\"a\"}]]";
    // The error points at the second a, even with a folder b between the two.
    QTest::newRow("name twice in one folder")
        << twice << at(twice, "\"a\"}]]") << "a name that is already in the same folder";
    const QByteArray fileAndFolder = root + ",[{\"name\":\"d\"}],{\"name\":\"d\",\"asize\":1}]]";
    // A file that reuses a folder's name is refused just like two files of one name.
    QTest::newRow("a file and a folder of one name") << fileAndFolder << at(fileAndFolder, "\"d\",")
                                                     << "a name that is already in the same folder";
    // An entry missing its name is reported at its opening brace, r + 1.
    QTest::newRow("entry without a name")
        << root + ",{\"asize\":1}]]" << r + 1 << "an entry without a name";
    QTest::newRow("empty entry") << root + ",{}]]" << r + 1 << "an entry without a name";
    QTest::newRow("name not a string") << root + ",{\"name\":5}]]" << r + 9 << "expected a string";
    // Number errors point at the first digit of the value, at r + 21.
    QTest::newRow("size beyond 2^63 - 1")
        << root + ",{\"name\":\"a\",\"asize\":9223372036854775808}]]" << r + 21
        << "a number beyond 2^63 - 1";
    QTest::newRow("huge size") << root +
                                      ",{\"name\":\"a\",\"dsize\":123456789012345678901234567890}]]"
                               << r + 21 << "a number beyond 2^63 - 1";
    QTest::newRow("negative size")
        << root + ",{\"name\":\"a\",\"asize\":-1}]]" << r + 21 << "a negative number";
    QTest::newRow("fractional size")
        << root + ",{\"name\":\"a\",\"asize\":1.5}]]" << r + 21 << "expected a whole number";
    QTest::newRow("leading zero") << root + ",{\"name\":\"a\",\"asize\":01}]]" << r + 21
                                  << "a number with a leading zero";
    QTest::newRow("not a boolean")
        << root + ",{\"name\":\"a\",\"notreg\":1}]]" << r + 22 << "expected true or false";
    // An unknown word is reported where it begins, even inside an unknown field.
    QTest::newRow("misspelt literal")
        << root + ",{\"name\":\"a\",\"x\":nul}]]" << r + 17 << "an unknown word";
    // Trailing data is reported right after the closing brackets.
    QTest::newRow("data after the end") << root + "]]x" << r + 2 << "more data after the export";
    // The ',' after the root folder's ']' is where a second root would begin, and it is refused
    // there.
    QTest::newRow("two root folders")
        << root + "],[{\"name\":\"/s\"}]]" << r + 1 << "expected ']' after the root folder";
    const QByteArray longName = root + ",{\"name\":\"" + QByteArray(3 * 1024 * 1024, 'x') + "\"}]]";
    // A 3 MiB name is refused at its opening quote, as over the 65535-byte limit.
    QTest::newRow("a string of 3 MiB") << longName << r + 9 << "a string longer than 65535 bytes";
}

// Each malformed text must give no tree, must not count as cancelled, and must carry the message
// in the form "byte N: text".
void TestNcduFormat::malformed() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, offset);
    QFETCH(QString, error);
    const auto result = read(text);
    QVERIFY(!result.tree);
    QVERIFY(!result.cancelled);
    QCOMPARE(result.error, QStringLiteral("byte %1: %2").arg(offset).arg(error));
}

// Each of 100000 levels adds a folder d holding a 1-byte file f; depth + 2 closing brackets end
// the folders, the root folder and the outer array.
void TestNcduFormat::deepNestingWithoutRecursion() {
    const int depth = 100000;
    QByteArray deep = kHead + "[{\"name\":\"/r\"}";
    deep.reserve(deep.size() + depth * 24);
    for (int i = 0; i < depth; ++i)
        deep += ",[{\"name\":\"d\"},{\"name\":\"f\",\"asize\":1}";
    const QByteArray open = deep;
    // The closing brackets go after the copy taken for the cut case.
    deep += QByteArray(depth + 2, ']');
    const auto result = read(deep);
    QVERIFY2(result.tree, qPrintable(result.error));
    // The root is not counted, so the folders number exactly depth, and the bytes sum to one per
    // level.
    QCOMPARE(result.tree->GetTotalDirs(), unsigned(depth));
    QCOMPARE(result.tree->GetTotalSize(), depth);
    FileSystemEntry* e = result.tree.data();
    for (int i = 0; i < depth; ++i)
        e = e->GetSubFolder(QStringLiteral("d"));
    QVERIFY(e);
    // The innermost d holds only its own 1-byte file.
    QCOMPARE(e->GetTotalSize(), 1);

    // Cut off, it is an error at its very end.
    const QByteArray cut = open + QByteArray(depth / 2, ']');
    // With only half the brackets closed, the error falls at the very end of the text, at
    // cut.size().
    QCOMPARE(read(cut).error, QStringLiteral("byte %1: the file ends too early").arg(cut.size()));

    // An unknown field nested as deep is skipped the same way.
    const QByteArray field = kHead + "[{\"name\":\"/r\",\"x\":" + QByteArray(depth, '[') +
                             QByteArray(depth, ']') + "}]]";
    // An unknown field 100000 arrays deep must be skipped and still give a tree.
    QVERIFY(read(field).tree);
}

// The stop callback answers true on its second call; 40000 entries give the reader enough input to
// ask more than once.
void TestNcduFormat::stopEndsWithoutTree() {
    QByteArray big = kHead + "[{\"name\":\"/r\"}";
    for (int i = 0; i < 40000; ++i)
        big += ",{\"name\":\"f" + QByteArray::number(i) + "\",\"asize\":1}";
    big += "]]";
    int asked = 0;
    // The lambda counts the calls in asked, the captured local.
    const auto result = read(big, [&asked] { return ++asked == 2; });
    QVERIFY(!result.tree);
    QVERIFY(result.cancelled);
    // Exactly two calls show that reading stopped at the first true and asked nothing more.
    QCOMPARE(asked, 2);
}

// Each row gives a name's raw bytes and the text the writer must put between its quotes.
void TestNcduFormat::writerBytes_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("plain") << QByteArray("a b") << QByteArray("a b");
    QTest::newRow("quote and backslash") << QByteArray("a\"b\\c") << QByteArray("a\\\"b\\\\c");
    QTest::newRow("control characters")
        << QByteArray("\x01\n\x1f\x7f", 4) << QByteArray("\\u0001\\u000a\\u001f\\u007f");
    // Bytes from 0x80 up are copied unescaped, valid UTF-8 or not.
    QTest::newRow("bytes from 0x80 raw")
        << QByteArray("\xff\xc3\xa9\x80") << QByteArray("\xff\xc3\xa9\x80");
    QTest::newRow("slash kept (a root path)") << QByteArray("/a/b") << QByteArray("/a/b");
}

// Writes a fixed tree and checks the exact bytes: fields in a fixed order, each entry on its own
// line after ",\n", and a newline at the end.
void TestNcduFormat::writerBytes() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, json);
    const QByteArray out = written([&](NcduWriter& w) {
        w.Begin("vendrial", "1.0", 1700000000);
        NcduItem root;
        root.name = "/r";
        root.asize = 4096;
        root.dsize = 4096;
        root.dev = 2049;
        // dev is written only with hasDev set; the other entries leave it out.
        root.hasDev = true;
        w.OpenFolder(root);
        NcduItem file;
        file.name = name;
        file.asize = 10;
        file.dsize = 4096;
        file.ino = 77;
        file.nlink = 3;
        // With ino 77 and nlink 3 set, the writer also adds hlnkc true, as the expected text
        // shows.
        w.Item(file);
        NcduItem sub;
        sub.name = "s";
        // s has no sizes, and its line shows only the name and read_error, with no zero asize or
        // dsize.
        sub.readError = true;
        w.OpenFolder(sub);
        NcduItem link;
        link.name = "l";
        link.asize = 3;
        link.notreg = true;
        w.Item(link);
        w.CloseFolder();
        NcduItem proc;
        proc.name = "proc";
        proc.excluded = "kernfs";
        w.Item(proc);
        w.CloseFolder();
    });
    QCOMPARE(out, "[1,2,{\"progname\":\"vendrial\",\"progver\":\"1.0\",\"timestamp\":1700000000},\n"
                  "[{\"name\":\"/r\",\"asize\":4096,\"dsize\":4096,\"dev\":2049},\n"
                  "{\"name\":\"" +
                      json +
                      "\",\"asize\":10,\"dsize\":4096,\"ino\":77,\"hlnkc\":true,\"nlink\":3},\n"
                      "[{\"name\":\"s\",\"read_error\":true},\n"
                      "{\"name\":\"l\",\"asize\":3,\"notreg\":true}],\n"
                      "{\"name\":\"proc\",\"excluded\":\"kernfs\"}]]\n");
}

// The name holds every byte from 1 to 255 except '/', the bytes a file name may hold.
void TestNcduFormat::everyByteRoundTrips() {
    // One name holding every byte a name may hold, through the writer and back.
    QByteArray name;
    for (int b = 1; b < 256; ++b)
        if (b != '/') name += char(b);
    const QByteArray out = written([&](NcduWriter& w) {
        w.Begin("vendrial", "1.0", 1);
        NcduItem root;
        root.name = "/r";
        w.OpenFolder(root);
        NcduItem sub;
        sub.name = name;
        w.OpenFolder(sub);
        NcduItem file;
        file.name = name;
        file.asize = 42;
        w.Item(file);
        w.CloseFolder();
        w.CloseFolder();
    });
    const auto result = read(out);
    QVERIFY2(result.tree, qPrintable(result.error));
    FileSystemEntry* sub =
        result.tree->GetSubFolder(name_codec::Decode(name.constData(), name.size()));
    QVERIFY(sub);
    // The native path keeps all 254 bytes of the name after the root's path.
    QCOMPARE(sub->GetNativePath(), "/r/" + name);
    QCOMPARE(sub->GetTotalSize(), 42);
}

// /dev/full refuses every write with ENOSPC; after Finish, the writer must still report that
// error.
void TestNcduFormat::writeErrorIsKept() {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) QSKIP("no /dev/full");
    NcduWriter writer(full);
    writer.Begin("vendrial", "1.0", 1);
    NcduItem root;
    root.name = "/r";
    writer.OpenFolder(root);
    for (int i = 0; i < 100000; ++i) { // past the buffer: written, and failing, on the way
        NcduItem f;
        f.name = "file";
        f.asize = i;
        writer.Item(f);
    }
    QVERIFY(!writer.Finish());
    // Error() gives the errno value of the failed write.
    QCOMPARE(writer.Error(), ENOSPC);
    close(full);
}

// Read with unknown fields kept and written again, an export in the writer's
// own form comes back byte for byte, also where a field straddles the
// reader's blocks (256 KiB) and with nested values.
void TestNcduFormat::unknownFieldsPassThrough() {
    // A header without a timestamp and a root with uid and mode, in the form the writer itself
    // puts out.
    QByteArray text = "[1,2,{\"progname\":\"p\",\"progver\":\"1\"},\n"
                      "[{\"name\":\"/r\",\"asize\":1,\"uid\":0,\"mode\":16877}";
    // 20000 entries of about 100 bytes each span several 256 KiB read blocks, so some fields cross
    // a block edge.
    for (int i = 0; i < 20000; ++i)
        text += ",\n{\"name\":\"f" + QByteArray::number(i) +
                "\",\"asize\":7,\"uid\":1000,\"gid\":100,\"mtime\":1699999000,"
                "\"x\":[1,{\"y\":\"z\\\"\"}]}";
    text += "]]\n";
    QBuffer in(&text);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QTemporaryFile out;
    QVERIFY(out.open());
    NcduWriter writer(out.handle());
    // The parser feeds each entry straight to the writer; with SetKeepUnknown, fields it does not
    // know are passed through as written.
    NcduParser parser(writer);
    parser.SetKeepUnknown(true);
    QVERIFY2(parser.Read(in), qPrintable(parser.Error()));
    QVERIFY(writer.Finish());
    out.seek(0);
    // Equal bytes also prove that field order, spacing and the final newline come out unchanged.
    QCOMPARE(out.readAll(), text);
}

// An export with no end of folders, made as it is read.
class EndlessFolders : public QIODevice {
public:
    // The device opens itself read-only, so a reader can use it at once.
    EndlessFolders() { open(QIODevice::ReadOnly); }
    // Sequential: it has no size and cannot seek.
    bool isSequential() const override { return true; }

protected:
    // Writes the header once, then unique folder entries of 200 extra bytes each, never closing
    // the arrays, until pending covers the request.
    qint64 readData(char* data, qint64 size) override {
        while (pending.size() < size) {
            if (next == 0) pending += "[1,2,{\"progname\":\"t\"},[{\"name\":\"/r\"},";
            pending +=
                "[{\"name\":\"" + QByteArray::number(next++) + QByteArray(200, 'n') + "\"}],";
            if (next > 20'000'000) return -1; // never reached: the memory runs out first
        }
        // Hands over at most size bytes and keeps the rest pending for the next call.
        const qint64 n = std::min<qint64>(size, pending.size());
        std::memcpy(data, pending.constData(), std::size_t(n));
        pending.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray pending;
    qint64 next = 0;
};

// A huge or hostile export that does not fit in the memory is an error the
// caller can show, never the end of the program.
void TestNcduFormat::treeTooBigForTheMemory() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers reserve more address space than the limit allows");
#else
    // The child reports its result through this pipe.
    int fds[2];
    QVERIFY(pipe(fds) == 0);
    // The address-space limit is set only in the forked child, so the test process itself keeps
    // its memory.
    const pid_t pid = fork();
    if (pid == 0) {
        // The child: the address space it has now, and 256 MB more.
        close(fds[0]);
        QFile statm(QStringLiteral("/proc/self/statm"));
        // The first field of /proc/self/statm is the total size of the process in pages; 0 when
        // the file cannot be read.
        const qint64 pages =
            statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ').value(0).toLongLong() : 0;
        // The current size in bytes plus 256u << 20, which is 268435456 bytes.
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (256u << 20);
        const rlimit few{limit, limit};
        QByteArray report = "no limit";
        // When no size was read or the limit cannot be set, the report stays "no limit" and the
        // parent skips.
        if (pages > 0 && setrlimit(RLIMIT_AS, &few) == 0) {
            EndlessFolders input;
            const NcduTreeBuilder::Result r = NcduTreeBuilder::Read(input);
            // Success means the reader reported running out of memory and gave no tree; any other
            // outcome reports "read".
            report = r.outOfMemory && !r.tree ? "out of memory: " + r.error.toUtf8() : "read";
        }
        // _exit ends the child without running the atexit handlers and static destructors it
        // inherited; 2 means the report could not be written.
        if (write(fds[1], report.constData(), std::size_t(report.size())) < 0) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    QByteArray out;
    char buffer[256];
    // The loop reads until end of file, which comes once the child ends, as the parent has closed
    // its own write end.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the child did not end normally");
    if (out == "no limit") QSKIP("no address-space limit can be set here");
    // The error the reader must give once memory runs out.
    QCOMPARE(out, QByteArray("out of memory: not enough memory"));
#endif
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestNcduFormat)
#include "test_ncdu_format.moc"
