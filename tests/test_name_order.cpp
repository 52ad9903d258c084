// The order of folder names, compared on their raw bytes: it must be the order
// of the decoded QStrings (UTF-16 code units), whatever the script, and the
// sort of a huge folder must give up promptly when asked to stop.
#include "folder_listing.h"
#include "name_codec.h"
#include "name_sort.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

// Normalises any comparison result to -1, 0 or 1, so the raw and decoded comparisons can be tested
// for equality even though each only promises the sign of its result.
int sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The comparison under test: it works on the undecoded bytes of both names, so it must order them
// exactly as compareDecoded does.
int compareRaw(const QByteArray& a, const QByteArray& b) {
    return sign(name_codec::Compare(a.constData(), a.size(), b.constData(), b.size()));
}

// The reference order: both names are decoded to QString and compared case-sensitively, which
// compares UTF-16 code units one by one.
int compareDecoded(const QByteArray& a, const QByteArray& b) {
    return sign(name_codec::Decode(a.constData(), a.size())
                    .compare(name_codec::Decode(b.constData(), b.size())));
}

// Counts how often the sort asks whether to stop; says yes from call `yesFrom` on.
struct StopProbe {
    int calls = 0;
    int yesFrom = INT_MAX;
    // The sort calls this with the probe passed as its context pointer.
    static bool ask(void* self) {
        auto* p = static_cast<StopProbe*>(self);
        // Pre-incrementing counts every question, including the one answered yes. With yesFrom 1
        // the first question already gets yes; the default INT_MAX is never reached in these
        // tests, so the probe then only counts.
        return ++p->calls >= p->yesFrom;
    }
};

// Names in many scripts, some sharing long prefixes, some not UTF-8 at all.
FolderListing mixedListing(int count, quint32 seed) {
    // The pieces mix ASCII, multi-byte sequences, bytes that are not UTF-8 and sequences cut
    // short, so random names put every kind next to every other.
    static const char* const pieces[] = {"a",
                                         "Z",
                                         "\xd0\x96",
                                         "\xd0\xb4",
                                         "\xce\xa9",
                                         "\xe4\xb8\xad",
                                         "\xee\x80\x80",
                                         "\xef\xbf\xbd",
                                         "\xef\xbc\xa1",
                                         "\xf0\x9f\x98\x80",
                                         "\xf0\x90\x80\x80",
                                         "\xed\x9f\xbf",
                                         "\xff",
                                         "\xc3",
                                         "\x80",
                                         "\xe2\x82",
                                         " ",
                                         "_"};
    // Seeded, so a failing listing is rebuilt identically on the next run.
    QRandomGenerator rng(seed);
    FolderListing listing;
    QByteArray name;
    for (int i = 0; i < count; ++i) {
        // Every name starts with this shared prefix, so no comparison can be settled by its first
        // bytes.
        name = "\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0 "; // "Папка "
        // bounded(6) yields 0..5, so each name gets 1 to 6 pieces.
        const int len = 1 + int(rng.bounded(6));
        for (int k = 0; k < len; ++k)
            name += pieces[rng.bounded(int(std::size(pieces)))];
        // Without this index two names could be equal. The strict less-than check in
        // sortGivesQStringOrder would then fail for a correct sort.
        name += QByteArray::number(i); // unique
        listing.AddName(name.constData(), std::size_t(name.size()));
    }
    return listing;
}

// Copies the raw bytes of name i, used only to print the offending name in hex.
QByteArray nameOf(const FolderListing& l, quint32 i) {
    return QByteArray(l.Name(i), qsizetype(l.NameSize(i)));
}

} // namespace

class TestNameOrder : public QObject {
    Q_OBJECT
private slots:
    void pairs_data();
    void pairs();
    void randomPairsAgreeWithQString();
    void sortGivesQStringOrder_data();
    void sortGivesQStringOrder();
    void sortStopsWhenAsked();
};

void TestNameOrder::pairs_data() {
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("ascii") << QByteArray("abc") << QByteArray("abd") << -1;
    QTest::newRow("case: upper first") << QByteArray("B") << QByteArray("a") << -1;
    QTest::newRow("prefix") << QByteArray("ab") << QByteArray("abc") << -1;
    QTest::newRow("equal") << QByteArray("\xd0\x96x") << QByteArray("\xd0\x96x") << 0;
    QTest::newRow("empty") << QByteArray() << QByteArray("a") << -1;
    QTest::newRow("ascii before cyrillic") << QByteArray("z") << QByteArray("\xd0\x90") << -1;
    QTest::newRow("cyrillic Д < Ж, same lead byte")
        << QByteArray("\xd0\x94") << QByteArray("\xd0\x96") << -1;
    QTest::newRow("cyrillic ж < я, other lead byte")
        << QByteArray("\xd0\xb6") << QByteArray("\xd1\x8f") << -1;
    QTest::newRow("greek < CJK") << QByteArray("\xce\xa9") << QByteArray("\xe4\xb8\xad") << -1;
    // UTF-8 byte order puts U+10000 and above after U+E000..U+FFFF; UTF-16 puts
    // their surrogates before.
    QTest::newRow("U+E000 vs U+10000")
        << QByteArray("\xee\x80\x80") << QByteArray("\xf0\x90\x80\x80") << 1;
    QTest::newRow("U+FFFD vs emoji")
        << QByteArray("x\xef\xbf\xbd") << QByteArray("x\xf0\x9f\x98\x80") << 1;
    QTest::newRow("fullwidth A vs emoji")
        << QByteArray("\xef\xbc\xa1") << QByteArray("\xf0\x9f\x98\x80") << 1;
    QTest::newRow("U+D7FF vs U+10000")
        << QByteArray("\xed\x9f\xbf") << QByteArray("\xf0\x90\x80\x80") << -1;
    QTest::newRow("CJK vs emoji") << QByteArray("\xe4\xb8\xad") << QByteArray("\xf0\x9f\x98\x80")
                                  << -1;
    QTest::newRow("two emoji") << QByteArray("\xf0\x9f\x98\x80") << QByteArray("\xf0\x9f\x98\x81")
                               << -1;
    // Bytes that are not UTF-8 stand for U+DC80..U+DCFF: after the surrogates
    // of U+10000.., before U+E000.
    QTest::newRow("invalid vs emoji") << QByteArray("\xff") << QByteArray("\xf0\x9f\x98\x80") << 1;
    QTest::newRow("invalid vs U+E000") << QByteArray("\xff") << QByteArray("\xee\x80\x80") << -1;
    QTest::newRow("invalid vs cyrillic") << QByteArray("\xc3") << QByteArray("\xd0\x96") << 1;
    QTest::newRow("lone lead then ascii vs é")
        << QByteArray("\xc3\x41") << QByteArray("\xc3\xa9") << 1;
    QTest::newRow("truncated € vs €") << QByteArray("\xe2\x82") << QByteArray("\xe2\x82\xac") << 1;
    QTest::newRow("truncated € then A vs €")
        << QByteArray("\xe2\x82\x41") << QByteArray("\xe2\x82\xac") << 1;
    QTest::newRow("lone continuations") << QByteArray("\x80\x81") << QByteArray("\x80\x82") << -1;
    QTest::newRow("continuations after ascii")
        << QByteArray("a\x80\x80\x81") << QByteArray("a\x80\x80\xbf") << -1;
    QTest::newRow("invalid byte vs end") << QByteArray("a") << QByteArray("a\xff") << -1;
}

void TestNameOrder::pairs() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, expected);
    // This checks the table against the decoded order first, so a wrong expected value fails here
    // rather than being blamed on Compare.
    QCOMPARE(compareDecoded(a, b), expected); // the table itself is right
    QCOMPARE(compareRaw(a, b), expected);
    // Swapping the arguments must negate the result; 0 stays 0 for equal names.
    QCOMPARE(compareRaw(b, a), -expected);
}

void TestNameOrder::randomPairsAgreeWithQString() {
    // Short random byte strings over the bytes that matter (ASCII, leads of
    // every length, continuations, bytes never valid), so every mix meets.
    static const unsigned char bytes[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0xa0, 0xbf,
                                          0xc2, 0xc3, 0xd0, 0xdf, 0xe0, 0xe2, 0xed, 0xee,
                                          0xef, 0xf0, 0xf4, 0xf5, 0xfe, 0xff};
    // A fixed seed makes any reported mismatch reproducible.
    QRandomGenerator rng(12);
    auto randomName = [&] {
        QByteArray s;
        // Lengths run from 0 to 6, so empty names are included.
        const int len = int(rng.bounded(7));
        for (int i = 0; i < len; ++i)
            s += char(bytes[rng.bounded(int(std::size(bytes)))]);
        return s;
    };
    for (int i = 0; i < 200000; ++i) {
        QByteArray a = randomName(), b = randomName();
        // Half the time b begins with a prefix of a, from empty up to all of a. The comparison
        // must then decide after a long equal run, or when one name ends.
        if (rng.bounded(2)) b = a.left(int(rng.bounded(a.size() + 1))) + b; // shared prefix
        // On a mismatch, both names are printed in hex, since they are often not valid UTF-8.
        if (compareRaw(a, b) != compareDecoded(a, b))
            QFAIL(qPrintable(
                QStringLiteral("%1 vs %2")
                    .arg(QString::fromLatin1(a.toHex()), QString::fromLatin1(b.toHex()))));
    }
}

void TestNameOrder::sortGivesQStringOrder_data() {
    QTest::addColumn<int>("count");
    // The counts 1024 and 1025 sit on either side of the divisor used in the stop-check
    // expectation at the end of sortGivesQStringOrder; 0, 1 and 2 cover listings with no pair or a
    // single pair.
    for (int count : {0, 1, 2, 1000, 1024, 1025, 5000, 20000})
        QTest::addRow("%d names", count) << count;
}

void TestNameOrder::sortGivesQStringOrder() {
    QFETCH(int, count);
    // The seed depends on the count, so each row sorts different names.
    const FolderListing listing = mixedListing(count, quint32(count) + 1);
    std::vector<quint32> order, scratch;
    // The probe never says yes, so the sort must finish and return true, and never.calls records
    // how many checks it made.
    StopProbe never;
    QVERIFY(SortNames(listing, order, scratch, &StopProbe::ask, &never));
    QCOMPARE(order.size(), std::size_t(count));
    // Sorting a copy of the result and comparing it with 0..count-1 proves that every index
    // appears exactly once.
    std::vector<quint32> sortedIdx = order;
    std::sort(sortedIdx.begin(), sortedIdx.end());
    for (int i = 0; i < count; ++i)
        QCOMPARE(sortedIdx[std::size_t(i)], quint32(i)); // a permutation
    // The loop starts at 1, so counts of 0 and 1 have no pair to check.
    for (int i = 1; i < count; ++i) {
        const QString prev = name_codec::Decode(listing.Name(order[i - 1]),
                                                qsizetype(listing.NameSize(order[i - 1])));
        const QString next =
            name_codec::Decode(listing.Name(order[i]), qsizetype(listing.NameSize(order[i])));
        // This must hold for every adjacent pair, whatever scripts or invalid bytes the names
        // contain.
        QVERIFY2(prev < next, qPrintable(nameOf(listing, order[i]).toHex()));
    }
    // A big folder is sorted in pieces, with a stop check for each.
    if (count > 1024) QVERIFY(never.calls >= count / 1024);
}

void TestNameOrder::sortStopsWhenAsked() {
    // With 100000 names, the test requires that the sort is still running at its 120th check.
    const FolderListing listing = mixedListing(100000, 7);
    for (int yesFrom : {1, 50, 120}) {
        // Fresh vectors for each round, so nothing left by a stopped sort carries into the next
        // one.
        std::vector<quint32> order, scratch;
        StopProbe probe;
        probe.yesFrom = yesFrom;
        // False means the sort gave up instead of finishing.
        QVERIFY(!SortNames(listing, order, scratch, &StopProbe::ask, &probe));
        // For example, with yesFrom 50, checks 1 to 49 get no and the 50th gets yes. A count above
        // 50 would mean the sort kept asking, or kept working, after being told to stop.
        QCOMPARE(probe.calls, yesFrom); // gave up at the first yes
    }
}

// This runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestNameOrder)
#include "test_name_order.moc"
