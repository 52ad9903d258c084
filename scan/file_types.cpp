/*
 * Sums file bytes and counts by lower-cased extension, then folds those rows into categories
 * looked up in one fixed table. Add and AddLinked both go through rowOf, which lower-cases into
 * the reused scratch string and finds or creates the row. In allocated mode a hard-linked inode is
 * held aside, keyed by device and inode, until Result charges its blocks once to the least
 * extension among its links. Merge joins another object's rows and inodes by the same rules, so
 * threads can fill separate objects and combine them in any order.
 */
#include "file_types.h"

#include <QHash>

#include <algorithm>
#include <initializer_list>

namespace {

// The one table of categories: extensions in lower case, without the '.'.
struct CategoryList {
    FileTypes::Category category;
    std::initializer_list<const char*> extensions;
};

const CategoryList kCategoryLists[] = {
    // ".ts" is TypeScript here (Code), not an MPEG transport stream: far more of them.
    {FileTypes::Category::Video,
     {"mp4", "m4v", "mkv", "webm", "avi", "mov", "wmv", "flv",  "mpg", "mpeg", "m2ts",
      "mts", "vob", "ogv", "3gp",  "3g2", "f4v", "rm",  "rmvb", "asf", "divx"}},
    {FileTypes::Category::Audio,
     {"mp3", "flac", "wav", "ogg",  "oga", "opus", "m4a", "aac", "wma", "aiff", "aif",
      "ape", "alac", "mid", "midi", "mka", "wv",   "ac3", "dts", "amr", "au"}},
    {FileTypes::Category::Images,
     {"jpg",  "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp", "svg", "svgz", "ico", "heic",
      "heif", "avif", "raw", "cr2", "cr3", "nef", "arw",  "dng",  "orf", "rw2",  "psd", "xcf",
      "kra",  "tga",  "exr", "hdr", "jxl", "xpm", "pbm",  "pgm",  "ppm", "icns"}},
    {FileTypes::Category::Archives,
     {"zip",  "tar",   "gz",      "tgz",      "xz",  "txz",  "bz2",      "tbz2",  "zst",
      "tzst", "lz",    "lz4",     "lzma",     "7z",  "rar",  "cab",      "arj",   "cpio",
      "z",    "ar",    "jar",     "war",      "ear", "apk",  "iso",      "img",   "dmg",
      "qcow", "qcow2", "vdi",     "vmdk",     "vhd", "vhdx", "squashfs", "deb",   "rpm",
      "msi",  "snap",  "flatpak", "appimage", "pkg", "whl",  "gem",      "crate", "nupkg"}},
    {FileTypes::Category::Documents,
     {"pdf",     "doc", "docx", "odt", "rtf", "txt", "md",   "rst",  "tex", "epub", "mobi",
      "djvu",    "xls", "xlsx", "ods", "csv", "tsv", "ppt",  "pptx", "odp", "odg",  "pages",
      "numbers", "key", "ps",   "eps", "chm", "fb2", "azw3", "xps",  "org", "log"}},
    {FileTypes::Category::Code,
     {"c",   "h",      "cc",   "cpp",   "cxx", "hh",    "hpp",   "hxx",    "ino",   "m",
      "mm",  "s",      "asm",  "rs",    "go",  "java",  "kt",    "kts",    "scala", "groovy",
      "cs",  "fs",     "vb",   "swift", "py",  "pyi",   "pyx",   "rb",     "pl",    "pm",
      "php", "lua",    "tcl",  "r",     "jl",  "hs",    "ml",    "mli",    "ex",    "exs",
      "erl", "clj",    "lisp", "el",    "scm", "dart",  "zig",   "nim",    "d",     "f",
      "f90", "for",    "pas",  "ada",   "js",  "mjs",   "cjs",   "jsx",    "ts",    "tsx",
      "vue", "svelte", "html", "htm",   "css", "scss",  "sass",  "less",   "json",  "yaml",
      "yml", "toml",   "xml",  "ini",   "cfg", "conf",  "sh",    "bash",   "zsh",   "fish",
      "ps1", "bat",    "cmd",  "cmake", "mk",  "make",  "mak",   "gradle", "sql",   "proto",
      "qml", "ui",     "qrc",  "pro",   "pri", "ipynb", "patch", "diff",   "awk",   "sed",
      "vim", "glsl",   "hlsl", "cu",    "v",   "sv",    "lock"}},
};

// Built on first use; a function-local static is initialised exactly once even when several
// threads of a walk call CategoryOf at the same time.
const QHash<QByteArray, FileTypes::Category>& categoryTable() {
    static const QHash<QByteArray, FileTypes::Category> table = [] {
        QHash<QByteArray, FileTypes::Category> t;
        for (const CategoryList& list : kCategoryLists)
            for (const char* extension : list.extensions)
                t.insert(QByteArray(extension), list.category); // the first list naming it wins
        return t;
    }();
    return table;
}

// Where the extension starts in the name, or nameSize when it has none.
std::size_t extensionStart(const char* name, std::size_t nameSize) {
    // Scans down from the last byte but stops before index 0, so a leading '.' never starts an
    // extension: "a.tar.gz" (size 8) finds the '.' at 5 and returns 6, giving "gz"; "a." finds the
    // '.' at 1, but 2 equals the size, so it returns 2 and the extension is empty.
    for (std::size_t i = nameSize; i-- > 1;)
        if (name[i] == '.') return i + 1 < nameSize ? i + 1 : nameSize;
    return nameSize;
}

// Only ASCII A to Z change; every other byte, including those of multi-byte UTF-8 names, is copied
// as it is.
void lowerInto(const char* from, std::size_t size, std::string& out) {
    out.assign(from, size);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
}

} // namespace

FileTypes::FileTypes(SizeMode mode) : mode(mode) {}

QByteArray FileTypes::Extension(const char* name, std::size_t nameSize) {
    const std::size_t start = extensionStart(name, nameSize);
    std::string lower;
    lowerInto(name + start, nameSize - start, lower);
    return QByteArray(lower.data(), qsizetype(lower.size()));
}

FileTypes::Category FileTypes::CategoryOf(const QByteArray& extension) {
    // Any extension not in the table, the empty one included, falls to Other.
    return categoryTable().value(extension, Category::Other);
}

// The lowered extension is left in the caller's string so AddLinked can reuse it as the inode's
// extension; operator[] creates a zeroed row the first time an extension is seen.
FileTypes::Sums& FileTypes::rowOf(const char* name, std::size_t nameSize, std::string& extension) {
    const std::size_t start = extensionStart(name, nameSize);
    lowerInto(name + start, nameSize - start, extension);
    return rows[extension];
}

void FileTypes::Add(const char* name, std::size_t nameSize, qint64 apparent, qint64 allocated) {
    Sums& row = rowOf(name, nameSize, scratch);
    // Only the mode's size counts; the other is ignored.
    row.bytes += mode == SizeMode::Apparent ? apparent : allocated;
    ++row.files;
}

void FileTypes::AddLinked(const char* name, std::size_t nameSize, qint64 apparent, qint64 allocated,
                          quint64 device, quint64 inode) {
    if (mode == SizeMode::Apparent) {
        Add(name, nameSize, apparent, allocated);
        return;
    }
    Sums& row = rowOf(name, nameSize, scratch);
    ++row.files; // its bytes are charged once the walk has seen every link (Result)
    // The first link seen sets the inode's allocated bytes; later links can only lower its
    // extension by string order, so "a.txt" and "b.log" on one inode end up under "log".
    const auto [it, added] = inodes.try_emplace(InodeKey{device, inode}, Inode{allocated, scratch});
    if (!added && scratch < it->second.extension) it->second.extension = scratch;
}

void FileTypes::Merge(const FileTypes& other) {
    for (const auto& [extension, sums] : other.rows) {
        Sums& row = rows[extension];
        row.bytes += sums.bytes;
        row.files += sums.files;
    }
    // The same least-extension rule as AddLinked, so the merged result does not depend on which
    // thread met which link first.
    for (const auto& [key, linked] : other.inodes) {
        const auto [it, added] = inodes.try_emplace(key, linked);
        if (!added && linked.extension < it->second.extension)
            it->second.extension = linked.extension;
    }
}

FileTypes::Table FileTypes::Result() const {
    // Works on a copy so Result stays const and can be called again with the same outcome.
    std::unordered_map<std::string, Sums> all = rows;
    for (const auto& [key, linked] : inodes)
        all[linked.extension].bytes += linked.allocated;
    std::vector<Row> sorted;
    sorted.reserve(all.size());
    for (const auto& [extension, sums] : all)
        sorted.push_back(
            {QByteArray(extension.data(), qsizetype(extension.size())), sums.bytes, sums.files});
    std::sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
        if (a.bytes != b.bytes) return a.bytes > b.bytes;
        return a.extension < b.extension;
    });
    Table table;
    Row byCategory[kCategories];
    // Every row feeds its category, even those cut from the extension list: with 40 extensions, 30
    // become rows and the other 10 are summed into rest, but all 40 count toward categories.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Row& row = sorted[i];
        Row& category = byCategory[int(CategoryOf(row.extension))];
        category.bytes += row.bytes;
        category.files += row.files;
        if (i < kExtensionRows) {
            table.extensions.push_back(row);
        } else {
            table.rest.bytes += row.bytes;
            table.rest.files += row.files;
        }
    }
    // Filled in enum order, so the stable sort leaves categories with equal bytes in enum order;
    // categories without files are left out.
    for (int c = 0; c < kCategories; ++c)
        if (byCategory[c].files > 0) table.categories.push_back({Category(c), byCategory[c]});
    std::stable_sort(table.categories.begin(), table.categories.end(),
                     [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
    return table;
}
