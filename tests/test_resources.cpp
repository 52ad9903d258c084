// The embedded images and catalogue sources, the compiled catalogues and the
// files the program reads from its working directory.

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QTranslator>

namespace {

// Reads a whole file, either a Qt resource path beginning with ":/" or a file on disk, and returns
// an empty array when it cannot be opened. Callers then fail on their own checks rather than here:
// icoBitsPerPixel returns -1 for fewer than 22 bytes, and contains() finds nothing.
QByteArray bytesOf(const QString& path) {
    // Going out of scope at return closes the file, so no explicit close is needed.
    QFile file(path);
    // An unreadable file and an empty file give the same result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bits per pixel of the single image in a Windows icon file.
int icoBitsPerPixel(const QByteArray& ico) {
    // 22 bytes are the 6-byte icon header plus one 16-byte directory entry, the least that holds
    // the field read below; shorter data returns -1 before any byte is indexed.
    if (ico.size() < 22) return -1;
    // Indexing as unsigned bytes keeps values above 127 from turning negative when they are
    // shifted and combined.
    const auto* d = reinterpret_cast<const uchar*>(ico.constData());
    // The image count is a little-endian 16-bit value at offset 4 of the icon header; bytes 01 00
    // give 1.
    const int count = d[4] | d[5] << 8;
    // Offset 12 is the bit-count field of the first directory entry, also little-endian: bytes
    // 0x18 0x00 give 24. A file holding two or more sizes returns -1, so a multi-resolution icon
    // fails the callers' checks.
    return count == 1 ? (d[12] | d[13] << 8) : -1;
}

// One row of the expected translation table. The same source text can appear under several
// contexts, such as "Close" in three dialogs, because a catalogue looks texts up by the pair of
// context and source.
struct Entry {
    // The translation context the program passes for this text; it must match the catalogue
    // exactly.
    const char* context;
    // The English source text as it appears in the program, including any %1 placeholders and &
    // accelerator markers.
    const char* source;
    // When this is null, russianCatalogueTranslatesEveryRow expects the Russian catalogue to
    // return an empty string for the row, not a copy of the source.
    const char* russian; // nullptr: left in English
};

// The whole catalogue.
const Entry catalogue[] = {
    {"FolderReach", "%1 belongs to a scan read from a file, not to this disk",
     "%1 относится к результатам сканирования из файла, а не к этому диску"},
    {"FolderReach", "%1 is no longer the folder that was scanned",
     "%1 — уже не та папка, которая была просканирована"},
    {"FolderReach", "%1 has been replaced by a symbolic link", "%1 заменена символической ссылкой"},
    {"FolderReach", "%1 is no longer a folder", "%1 больше не является папкой"},
    {"FolderReach", "%1 is no longer on the file system that was scanned",
     "%1 находится уже не в той файловой системе, которая была просканирована"},
    {"FolderReach", "%1 no longer exists", "%1 больше не существует"},
    {"FolderRemover", "another file system is mounted there",
     "там смонтирована другая файловая система"},
    {"FolderRemover", "it was replaced while it was being removed",
     "её заменили во время удаления"},
    {"NcduTreeBuilder", "not enough memory", "недостаточно памяти"},
    {"MainWindow", "Could not delete %1: %2", "Не удалось удалить %1: %2"},
    {"MainWindow", "Error Opening Folder", "Ошибка открытия папки"},
    {"MainWindow", "Could not open %1: %2", "Не удалось открыть %1: %2"},
    {"MainWindow", "not enough memory to open %1", "недостаточно памяти, чтобы открыть %1"},
    {"MainWindow", "%1 (loop)", "%1 (петля)"},
    {"MainWindow", "The folder %1 no longer exists.", "Папки %1 больше нет."},
    {"MainWindow", "%1 no longer exists; showing %2.", "%1 больше нет; показана папка %2."},
    {"MainWindow", "No program is set to open %1.", "Не задана программа, чтобы открыть %1."},
    {"MainWindow", "The language file %1 was not found.", "Файл языка %1 не найден."},
    {"CommandLine",
     "Leaves out files and folders whose name matches PATTERN (a shell pattern; with a /, matched "
     "against the path below FOLDER). May be given more than once.",
     "Исключает файлы и папки, имя которых подходит под ШАБЛОН (шаблон оболочки; шаблон с / "
     "сравнивается с путём внутри ПАПКИ). Можно указать несколько раз."},
    {"CommandLine", "Leaves out what the patterns in FILE match, one a line (# starts a comment).",
     "Исключает то, что подходит под шаблоны из ФАЙЛА, по одному в строке (# начинает "
     "комментарий)."},
    {"CommandLine", "Leaves out folders holding a CACHEDIR.TAG with the standard signature.",
     "Исключает папки с файлом CACHEDIR.TAG со стандартной подписью."},
    {"ExcludedFoldersDialog", "Excluded Folders", "Исключённые папки"},
    {"ExcludedFoldersDialog",
     "Leave out of scans what matches these patterns, one a line: a name such as node_modules or "
     "*.tmp, or a path below the chosen folder such as build/cache.",
     "Не сканировать то, что подходит под эти шаблоны, по одному в строке: имя, например "
     "node_modules или *.tmp, или путь внутри выбранной папки, например build/cache."},
    {"ExcludedFoldersDialog", "Leave out &cache folders (marked by a CACHEDIR.TAG file)",
     "Пропускать папки &кэша (помеченные файлом CACHEDIR.TAG)"},
    {"MainWindow", "&Excluded Folders...", "Исключённые &папки..."},
    {"MainWindow", "Excluded Folders", "Исключённые папки"},
    {"MainWindow", "The change holds from the next scan. Scan again now?",
     "Изменение действует со следующего сканирования. Просканировать заново сейчас?"},
    {"MainWindow", "%1 files, %2 folders, %3", "%1 файлов, %2 папок, %3"},
    {"MainWindow", "%1 — other folders", "%1 — остальные папки"},
    {"MainWindow", "&Save Scan As...", "&Сохранить результаты как..."},
    {"MainWindow", "&Largest Files...", "&Крупнейшие файлы..."},
    {"MainWindow", "File &Types...", "&Типы файлов..."},
    {"MainWindow", "Save Scan As", "Сохранить результаты как"},
    {"MainWindow", "Saving %1", "Сохранение %1"},
    {"MainWindow", "Saving %1 as it is on disk now", "Сохранение %1 в нынешнем виде на диске"},
    {"MainWindow", "%1 files, %2 folders", "файлов: %1, папок: %2"},
    {"MainWindow", "Could not save the scan to %1: %2", "Не удалось сохранить результаты в %1: %2"},
    {"FileSearchDialog", "%1 files, %2 folders", "файлов: %1, папок: %2"},
    {"FileSearchDialog", "The search was stopped.", "Поиск остановлен."},
    {"FileSearchDialog", "The file has changed since it was opened; nothing was read.",
     "Файл изменился с тех пор, как был открыт; ничего не прочитано."},
    {"FileSearchDialog", "The search could not be completed: %1", "Поиск не удалось завершить: %1"},
    {"FileSearchDialog", "Cancel", "Отмена"},
    {"FileSearchDialog", "Close", "Закрыть"},
    {"LargestFilesDialog", "Largest Files", "Крупнейшие файлы"},
    {"LargestFilesDialog", "Size", "Размер"},
    {"LargestFilesDialog", "Name", "Имя"},
    {"LargestFilesDialog", "Folder", "Папка"},
    {"LargestFilesDialog", "Open Containing &Folder", "Открыть содержащую &папку"},
    {"LargestFilesDialog", "Move to &Trash", "В &корзину"},
    {"LargestFilesDialog", "&Delete", "&Удалить"},
    {"LargestFilesDialog", "Copy &Path", "Копировать пу&ть"},
    {"FileTypesDialog", "File Types", "Типы файлов"},
    {"FileTypesDialog", "By extension", "По расширению"},
    {"FileTypesDialog", "By category", "По категории"},
    {"FileTypesDialog", "Type", "Тип"},
    {"FileTypesDialog", "Size", "Размер"},
    {"FileTypesDialog", "Files", "Файлы"},
    {"FileTypesDialog", "(no extension)", "(без расширения)"},
    {"FileTypesDialog", "(other)", "(прочие)"},
    {"FileTypesDialog", "Video", "Видео"},
    {"FileTypesDialog", "Audio", "Аудио"},
    {"FileTypesDialog", "Images", "Изображения"},
    {"FileTypesDialog", "Archives and disk images", "Архивы и образы дисков"},
    {"FileTypesDialog", "Documents", "Документы"},
    {"FileTypesDialog", "Code", "Код"},
    {"FileTypesDialog", "Other", "Прочее"},
    {"FileActions", "The file '%1' was not moved to the trash.",
     "Файл '%1' не перемещён в корзину."},
    {"FileActions", "Confirm File Delete", "Подтверждение удаления файла"},
    {"FileActions", "Are you sure you want to delete the file '%1'?",
     "Вы уверены, что хотите удалить файл '%1'?"},
    {"ScanSaver", "the file has changed since it was opened",
     "файл изменился с тех пор, как был открыт"},
    {"CommandLine", "--largest needs a positive whole number",
     "--largest требует целого положительного числа"},
    {"CommandLine", "give only one of --largest, --types, --compare and --export",
     "укажите только один из параметров --largest, --types, --compare и --export"},
    {"CommandLine",
     "Prints the N largest files below FOLDER (the working folder when none is given, or the scan "
     "of --import) without a window: the size in bytes, a tab and the path, one a line, largest "
     "first.",
     "Выводит без окна N самых больших файлов в ПАПКЕ (без неё — в рабочей папке, или в "
     "сканировании из --import): размер в байтах, табуляцию и путь, по одному в строке, начиная с "
     "самого большого."},
    {"CommandLine",
     "Prints the bytes and files below FOLDER by extension (the 30 largest, then the rest) and by "
     "category, without a window.",
     "Выводит без окна байты и файлы в ПАПКЕ по расширениям (30 самых больших, затем остальные) и "
     "по категориям."},
    {"ExportFileWalk", "the folder is not in the saved scan",
     "этой папки нет в сохранённом сканировании"},
    {"CommandLine", "give --compare or --export, not both",
     "укажите --compare или --export, но не оба"},
    {"CommandLine",
     "Scans FOLDER (or reads the --import file) without a window and prints the folders whose size "
     "changed since the scan saved in FILE (an ncdu export), largest change first: the change, the "
     "old and the new bytes and the path, separated by tabs.",
     "Сканирует FOLDER (или читает файл --import) без окна и выводит папки, размер которых "
     "изменился со времени сканирования, сохранённого в FILE (экспорт ncdu), начиная с наибольшего "
     "изменения: изменение, прежний и новый размер в байтах и путь, через табуляцию."},
    {"ScanRecord", "not a scan record", "не запись сканирования"},
    {"ScanRecord", "a scan record of another version", "запись сканирования другой версии"},
    {"ScanRecord", "not enough memory", "недостаточно памяти"},
    {"ScanRecord", "a damaged scan record", "повреждённая запись сканирования"},
    {"ScanRecord", "a truncated scan record", "обрезанная запись сканирования"},
    {"ScanRecord", "cannot read the scan record", "не удаётся прочитать запись сканирования"},
    {"RecordStore", "cannot make the folder %1", "не удаётся создать папку %1"},
    {"RecordStore", "cannot write in %1: %2", "не удаётся записать в %1: %2"},
    {"RecordStore", "stopped", "остановлено"},
    {"MainWindow", "&Changes...", "&Изменения..."},
    {"MainWindow", "&Compare With Scan...", "Сра&внить с результатами..."},
    {"MainWindow", "Re&member Scans", "Запоминать &сканирования"},
    {"MainWindow", "(since %1: %2)", "(с %1: %2)"},
    {"MainWindow",
     "The earlier scan was made with other options (one file system or excluded folders): the "
     "changes may count other entries.",
     "Прежнее сканирование сделано с другими настройками (одна файловая система или исключённые "
     "папки): изменения могут учитывать другие записи."},
    {"MainWindow", "Compare With Scan", "Сравнить с результатами"},
    {"MainWindow", "Reading %1", "Чтение %1"},
    {"MainWindow", "Could not read %1: %2", "Не удалось прочитать %1: %2"},
    {"MainWindow", "The scan in %1 is of %2, not of %3. Compare all the same?",
     "Результаты в %1 относятся к %2, а не к %3. Всё равно сравнить?"},
    {"PieView", "new", "новая"},
    {"PieView", "Not there on %1", "Не было на %1"},
    {"ChangesDialog", "Changes", "Изменения"},
    {"ChangesDialog", "Since %1", "С %1"},
    {"ChangesDialog", "Change", "Изменение"},
    {"ChangesDialog", "Before", "Было"},
    {"ChangesDialog", "Now", "Стало"},
    {"ChangesDialog", "Folder", "Папка"},
    {"ChangesDialog", "Close", "Закрыть"},
    {"ChangesDialog", "new", "новая"},
    {"ChangesDialog", "gone", "удалена"},
    {"MainWindow", "(as of %1, scanning…)", "(на %1, идёт сканирование…)"},
    {"MainWindow", "(as of %1)", "(на %1)"},
    {"CommandLine", "unknown option %1", "неизвестный параметр %1"},
    {"CommandLine", "%1 needs a file name", "%1 требует имени файла"},
    {"CommandLine", "%1 takes no value", "%1 не принимает значения"},
    {"CommandLine", "%1 is given twice", "%1 указан дважды"},
    {"CommandLine", "give at most one folder", "укажите не больше одной папки"},
    {"CommandLine", "give a folder or --import, not both",
     "укажите папку или --import, но не то и другое"},
    {"CommandLine", "no such folder: %1", "нет такой папки: %1"},
    {"CommandLine", "not a folder: %1", "не папка: %1"},
    {"CommandLine", "no such file: %1", "нет такого файла: %1"},
    {"CommandLine", "Usage: vendrial [options] [FOLDER]",
     "Использование: vendrial [параметры] [ПАПКА]"},
    {"CommandLine", "Shows which folders take up the disk space below a folder.",
     "Показывает, какие папки занимают место на диске внутри папки."},
    {"CommandLine", "Options:", "Параметры:"},
    {"CommandLine", "Shows this help.", "Показывает эту справку."},
    {"CommandLine", "Shows the version.", "Показывает версию."},
    {"CommandLine",
     "Scans FOLDER (the working folder when none is given) without a window and writes the result "
     "in ncdu's JSON export format to FILE (- for standard output).",
     "Сканирует ПАПКУ (без неё — рабочую папку) без окна и записывает результат в формате экспорта "
     "JSON программы ncdu в FILE (- — стандартный вывод)."},
    {"CommandLine",
     "Shows a scan saved in ncdu's JSON export format (by ncdu -o, gdu -o or --export; - for "
     "standard input); with --export, converts it without a window.",
     "Показывает скан, сохранённый в формате экспорта JSON программы ncdu (ncdu -o, gdu -o или "
     "--export; - — стандартный ввод); с --export преобразует его без окна."},
    {"CommandLine", "Shows the space allocated on disk, as du does, instead of the files' sizes.",
     "Показывает место, занятое на диске, как du, а не размеры файлов."},
    {"CommandLine", "Does not enter folders on other file systems.",
     "Не заходит в папки на других файловых системах."},
    {"CommandLine", "Arguments:", "Аргументы:"},
    {"CommandLine", "Folder to scan at once on start-up.",
     "Папка, которую сканировать сразу при запуске."},
    {"CommandLine", "Exit codes:", "Коды завершения:"},
    {"CommandLine", "done", "готово"},
    {"CommandLine", "the run failed (a write error, a folder that could not be scanned)",
     "запуск не удался (ошибка записи, папку не удалось просканировать)"},
    {"CommandLine",
     "bad usage or bad input (an unknown option, a missing folder, a malformed file)",
     "неверный вызов или неверные данные (неизвестный параметр, нет папки, испорченный файл)"},
    {"CommandLine", "standard output", "стандартный вывод"},
    {"CommandLine", "standard input", "стандартный ввод"},
    {"CommandLine", "cannot write %1: %2", "не удаётся записать %1: %2"},
    {"CommandLine", "cannot read %1: %2", "не удаётся прочитать %1: %2"},
    {"CommandLine", "%1 files, %2 folders", "файлов: %1, папок: %2"},
    {"CommandLine", "the output would overwrite the input", "вывод записал бы поверх ввода"},
    {"MainWindow", "Label", nullptr},
    {"MainWindow", "Quantity", nullptr},
    {"MainWindow", "Start", "Запуск"},
    {"MainWindow", "Vendrial", nullptr},
    {"MainWindow", "Exit", "Выход"},
    {"MainWindow", "About", "О программе"},
    {"MainWindow", "Help...", "Справка..."},
    {"MainWindow", "Cancel", "Отмена"},
    {"MainWindow", "File", "Файл"},
    {"MainWindow", "Help", "Справка"},
    {"MainWindow", "Confirm Directory Delete", "Подтверждение удаления директории"},
    {"MainWindow", "Are you sure you want to delete the folder '",
     "Вы действительно хотите удалить папку '"},
    {"MainWindow", "' and all its contents?", "' и все ее содержимое?"},
    {"MainWindow", "Error Deleting File or Folder", "Ошибка удаления файла или папки"},
    {"MainWindow", "Cannot delete '", "Невозможно удалить '"},
    {"MainWindow", "English", nullptr},
    {"MainWindow", "Русский", nullptr},
    {"MainWindow", "Language", nullptr},
    {"MainWindow", "Empty Folder", "Пустая Папка"},
    {"MainWindow", "This folder is empty.", "Эта папка пуста."},
    {"MainWindow", "&View", "&Вид"},
    {"MainWindow", "&Disk Usage (Allocated)", "&Занятое место на диске"},
    {"MainWindow", "&One File System", "Одна &файловая система"},
    {"MainWindow", "Disk usage: the space the files take on disk, each hard-linked file once",
     "Занятое место: сколько места файлы занимают на диске, файл с жёсткими ссылками — один раз"},
    {"MainWindow", "Apparent size: the bytes the files hold, every hard link counted",
     "Видимый размер: сколько байт содержат файлы, каждая жёсткая ссылка учтена"},
    {"MainWindow", "&Unreadable Folders...", "&Недоступные папки..."},
    {"MainWindow", "Unreadable Folder", "Недоступная папка"},
    {"MainWindow", "The folder could not be read.", "Не удалось прочитать папку."},
    {"MainWindow", "Error Moving to Trash", "Ошибка перемещения в корзину"},
    {"MainWindow", "The folder '%1' was not moved to the trash.",
     "Папка '%1' не перемещена в корзину."},
    {"MainWindow", "Deleting", "Удаление"},
    {"MainWindow", "&Rescan", "&Обновить"},
    {"MainWindow", "Files removed: %1 of %2", "Удалено файлов: %1 из %2"},
    {"PieView", "[[Files]]", "[[Файлы]]"},
    {"PieView", "[[Other]]", "[[Остальное]]"},
    {"PieView", "&Delete", "&Удалить"},
    {"PieView", "&Show", "&Показать"},
    {"PieView", "&Open", "&Открыть"},
    {"PieView", "Move to &Trash", "В &корзину"},
    {"PieView", "%1% of the folder", "%1% папки"},
    {"PieView", "Chart of %1", "Диаграмма папки %1"},
    {"QObject", "Select a Directory", "Выбрать директорию"},
    {"QObject", "[[Files]]", "[[Файлы]]"},
    {"QObject", "[[Other]]", "[[Остальное]]"},
    {"QObject", "Total: ", "Итого: "},
    {"QObject", "Files: ", "Файлов: "},
    {"QObject", "Directories: ", "Директорий: "},
    {"QObject", "Back", "Назад"},
    {"UnreadableFoldersDialog", "Unreadable Folders", "Недоступные папки"},
    {"UnreadableFoldersDialog", "the first %1 are listed.", "показаны первые %1."},
    {"UnreadableFoldersDialog", "&Copy", "&Копировать"},
    {"UnreadableFoldersDialog", "Close", "Закрыть"},
};

// Texts with plural forms, each as the catalogues give it for a count.
struct Plural {
    // Context under which the plural text is looked up.
    const char* context;
    // Source text. Only %n is filled in by the count; a %1 or %2 in it stays in the result for the
    // program to fill later, as in the PieView byte rows.
    const char* source;
    // The count passed to the lookup. The rows use 1, 2, 5 and 21 so that each Russian plural form
    // is reached: 21 takes the same form as 1, while English still uses the plural form for 21.
    int n;
    // Expected result from eng.qm, with %n already replaced by the count.
    const char* english;
    // Expected result from rus.qm for the same count; for example, 5 gives "папок" where 2 gives
    // "папки".
    const char* russian;
};

// Each plural text appears four times, once per count, so a catalogue missing any one form fails
// on that count alone.
const Plural plurals[] = {
    {"MainWindow", "%n folders gone since %1", 1, "1 folder gone since %1", "1 папка исчезла с %1"},
    {"MainWindow", "%n folders gone since %1", 2, "2 folders gone since %1",
     "2 папки исчезли с %1"},
    {"MainWindow", "%n folders gone since %1", 5, "5 folders gone since %1",
     "5 папок исчезло с %1"},
    {"MainWindow", "%n folders gone since %1", 21, "21 folders gone since %1",
     "21 папка исчезла с %1"},
    {"PieView", "%1 bytes on %2", 1, "%1 byte on %2", "%1 байт на %2"},
    {"PieView", "%1 bytes on %2", 2, "%1 bytes on %2", "%1 байта на %2"},
    {"PieView", "%1 bytes on %2", 5, "%1 bytes on %2", "%1 байт на %2"},
    {"PieView", "%1 bytes on %2", 21, "%1 bytes on %2", "%1 байт на %2"},
    {"MainWindow", "(%n folders could not be read)", 1, "(1 folder could not be read)",
     "(1 папку не удалось прочитать)"},
    {"MainWindow", "(%n folders could not be read)", 2, "(2 folders could not be read)",
     "(2 папки не удалось прочитать)"},
    {"MainWindow", "(%n folders could not be read)", 5, "(5 folders could not be read)",
     "(5 папок не удалось прочитать)"},
    {"MainWindow", "(%n folders could not be read)", 21, "(21 folders could not be read)",
     "(21 папку не удалось прочитать)"},
    {"MainWindow",
     "The saved scan gives no disk usage for %n entries: their sizes are counted instead.", 1,
     "The saved scan gives no disk usage for 1 entry: its size is counted instead.",
     "Для 1 записи сохранённые результаты не указывают занятое место: учтён её размер."},
    {"MainWindow",
     "The saved scan gives no disk usage for %n entries: their sizes are counted instead.", 2,
     "The saved scan gives no disk usage for 2 entries: their sizes are counted instead.",
     "Для 2 записей сохранённые результаты не указывают занятое место: учтены их размеры."},
    {"MainWindow",
     "The saved scan gives no disk usage for %n entries: their sizes are counted instead.", 5,
     "The saved scan gives no disk usage for 5 entries: their sizes are counted instead.",
     "Для 5 записей сохранённые результаты не указывают занятое место: учтены их размеры."},
    {"MainWindow",
     "The saved scan gives no disk usage for %n entries: their sizes are counted instead.", 21,
     "The saved scan gives no disk usage for 21 entries: their sizes are counted instead.",
     "Для 21 записи сохранённые результаты не указывают занятое место: учтён её размер."},
    {"MainWindow", "(%n folders excluded)", 1, "(1 folder excluded)", "(1 папка исключена)"},
    {"MainWindow", "(%n folders excluded)", 2, "(2 folders excluded)", "(2 папки исключены)"},
    {"MainWindow", "(%n folders excluded)", 5, "(5 folders excluded)", "(5 папок исключено)"},
    {"MainWindow", "(%n folders excluded)", 21, "(21 folders excluded)", "(21 папка исключена)"},
    {"MainWindow", "%n files excluded", 1, "1 file excluded", "1 файл исключён"},
    {"MainWindow", "%n files excluded", 2, "2 files excluded", "2 файла исключены"},
    {"MainWindow", "%n files excluded", 5, "5 files excluded", "5 файлов исключено"},
    {"MainWindow", "%n files excluded", 21, "21 files excluded", "21 файл исключён"},
    {"UnreadableFoldersDialog", "The scan could not read %n folders:", 1,
     "The scan could not read 1 folder:", "Не удалось прочитать 1 папку:"},
    {"UnreadableFoldersDialog", "The scan could not read %n folders:", 2,
     "The scan could not read 2 folders:", "Не удалось прочитать 2 папки:"},
    {"UnreadableFoldersDialog", "The scan could not read %n folders:", 5,
     "The scan could not read 5 folders:", "Не удалось прочитать 5 папок:"},
    {"UnreadableFoldersDialog", "The scan could not read %n folders:", 21,
     "The scan could not read 21 folders:", "Не удалось прочитать 21 папку:"},
};

} // namespace

// QTest runs the private slots in the order they are declared, and pairs each slot ending in _data
// with the slot of the same name without that suffix.
class TestResources : public QObject {
    Q_OBJECT
private slots:
    // Supplies one row per embedded image: its resource path, expected format, pixel size and
    // whether it must be transparent.
    void imagesHaveTheirFormatsAndSizes_data();
    // Decodes each embedded image and checks its format, size and transparency, plus the header
    // bytes of the GIF and PNG files.
    void imagesHaveTheirFormatsAndSizes();
    // Checks the icon files' own headers, which the image decoder hides.
    void iconFilesHoldOneImageOfTheirDepth();
    // Checks the translation sources compiled into the resources, not the compiled .qm files.
    void catalogueSourcesAreEmbedded();
    // Reads an image from the source tree relative to the build folder rather than from the
    // resources.
    void startAndCancelGlyphBesideTheBuild();
    // Compares the compiled Russian catalogue against the catalogue table, row by row.
    void russianCatalogueTranslatesEveryRow();
    // Checks the two bracketed marker texts, which are translated under two contexts.
    void pseudoRowsReadAlikeInBothContexts();
    // Uses the same table as the Russian test but expects no translation at all.
    void englishCatalogueLoadsAndTranslatesNothing();
    // Installs each compiled catalogue on the application in turn and checks every plural row.
    void pluralFormsInBothCatalogues();
    // Checks that the style sheet was placed in the build folder.
    void styleSheetIsBesideTheProgram();
};

// The four columns match the QFETCH names and types in imagesHaveTheirFormatsAndSizes; a mismatch
// in name or type fails at fetch time.
void TestResources::imagesHaveTheirFormatsAndSizes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");
    // The ICO icon is expected to be opaque, matching its 24 bits per pixel in
    // iconFilesHoldOneImageOfTheirDepth, so the corner-transparency check is skipped for it.
    QTest::newRow("icon.ico") << ":/images/icon.ico" << QByteArray("ico") << QSize(256, 256)
                              << false;
    // The PNG version of the same icon is transparent and must pass the RGBA header check further
    // down.
    QTest::newRow("icon.png") << ":/images/icon.png" << QByteArray("png") << QSize(256, 256)
                              << true;
    // Unlike icon.ico, this icon must carry transparency.
    QTest::newRow("back2.ico") << ":/images/back2.ico" << QByteArray("ico") << QSize(48, 48)
                               << true;
    // A 32-pixel PNG, also checked for an 8-bit RGBA header.
    QTest::newRow("back3.png") << ":/images/back3.png" << QByteArray("png") << QSize(32, 32)
                               << true;
    // The three GIFs share one format, a 16-by-16 size and transparency; each row is named by the
    // file's base name, so a failure reports which GIF it was.
    for (const char* gif : {"action_forward", "folder", "folder_delete"})
        QTest::newRow(gif) << QStringLiteral(":/images/quorrel_mini/%1.gif").arg(gif)
                           << QByteArray("gif") << QSize(16, 16) << true;
}

// Runs once for each row of the _data slot.
void TestResources::imagesHaveTheirFormatsAndSizes() {
    // Each QFETCH must name a column declared in the _data slot with the same type.
    QFETCH(QString, path);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);
    // The reader finds the format by inspecting the data, so a file whose contents do not match
    // its extension fails the next comparison.
    QImageReader reader(path);
    // This is checked before read(), so a wrong format is reported as itself rather than as a
    // decode failure.
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    // The reader's error text becomes the failure message when decoding fails.
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    // An image of the right format at the wrong size fails here, for example a 32-by-32 GIF where
    // 16 by 16 is expected.
    QCOMPARE(image.size(), size);
    // Skipped for rows marked opaque, where an alpha channel is not required.
    if (alpha) {
        QVERIFY(image.hasAlphaChannel());
        // Drawn on a transparent ground: the corners show through, the middle does not.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
    // GIF transparency needs the 89a version of the format, so an 87a file would fail here even if
    // it decodes.
    if (format == "gif") QVERIFY(bytesOf(path).startsWith("GIF89a"));
    // Only transparent PNGs are checked, and all such rows expect the same header values.
    if (format == "png" && alpha) {
        // The raw bytes are needed because the decoded QImage does not report the file's stored
        // bit depth or colour type.
        const QByteArray png = bytesOf(path);
        // In a PNG, the 8-byte signature, the 4-byte chunk length and the 4-byte IHDR type are
        // followed by width and height, 4 bytes each, which puts the bit depth at offset 24.
        QCOMPARE(int(uchar(png.at(24))), 8); // bit depth
        // Colour type 6, at offset 25, is truecolour with alpha; a palette or greyscale PNG would
        // store a different value here.
        QCOMPARE(int(uchar(png.at(25))), 6); // RGBA
    }
}

// Checks what the decoder hides: that each icon file holds a single image, and at what depth.
void TestResources::iconFilesHoldOneImageOfTheirDepth() {
    // Exactly one image at 24 bits per pixel, which gives no alpha channel and fits the opaque
    // icon.ico row above.
    QCOMPARE(icoBitsPerPixel(bytesOf(QStringLiteral(":/images/icon.ico"))), 24);
    // Only requires that back2.ico holds a single image with a nonzero depth; -1 from a
    // multi-image or short file, or a zero depth, fails.
    QVERIFY(icoBitsPerPixel(bytesOf(QStringLiteral(":/images/back2.ico"))) > 0);
    // The same picture as the PNG icon, where that one is opaque.
    const QImage ico(QStringLiteral(":/images/icon.ico"));
    // Loaded only to supply the reference colour for the comparison below.
    const QImage png(QStringLiteral(":/images/icon.png"));
    // The centre column at row 60 is compared as RGB without alpha, so the icons must agree in
    // colour at that pixel even though only one of them has transparency.
    QCOMPARE(ico.pixelColor(128, 60).rgb(), png.pixelColor(128, 60).rgb());
}

// Looks inside the embedded translation sources rather than trying to parse them.
void TestResources::catalogueSourcesAreEmbedded() {
    // Both source catalogues must be present in the resources under the same naming scheme.
    for (const char* name : {"eng", "rus"}) {
        // A missing resource yields an empty array, which fails the check below.
        const QByteArray ts = bytesOf(QStringLiteral(":/translations/%1.ts").arg(name));
        // The root tag proves the file is a translation source; the PieView context proves it is
        // filled in rather than an empty skeleton. On failure, the catalogue's name is the
        // message.
        QVERIFY2(ts.contains("<TS") && ts.contains("<name>PieView</name>"), name);
    }
}

// Run from the build folder, so the expected path depends on VENDRIAL_BUILD_DIR.
void TestResources::startAndCancelGlyphBesideTheBuild() {
    // The program runs in the build folder and reads ../resources/images/empty.jpg.
    const QImage glyph(QStringLiteral(VENDRIAL_BUILD_DIR "/../resources/images/empty.jpg"));
    // A null image means the file is missing or could not be decoded.
    QVERIFY(!glyph.isNull());
}

// Loads the compiled rus.qm from the build folder, not from the resources, so this checks what the
// build produced.
void TestResources::russianCatalogueTranslatesEveryRow() {
    QTranslator russian;
    // load() reports false when the file is not found or not readable, which stops the test before
    // the table is walked.
    QVERIFY(russian.load(QStringLiteral("rus.qm"), QStringLiteral(VENDRIAL_BUILD_DIR)));
    // Every row of the table is checked, in table order, so one wrong translation names its own
    // context and source.
    for (const Entry& e : catalogue) {
        // Without a plural count, the lookup is by context and source alone, so the same source
        // under another context can translate differently.
        const QString got = russian.translate(e.context, e.source);
        // For rows with no Russian text, the expected value is an empty string: the catalogue must
        // not hold a translation for them.
        const QString want = e.russian ? QString::fromUtf8(e.russian) : QString();
        // On failure, the message names the context and source and shows what the catalogue
        // actually returned.
        QVERIFY2(got == want,
                 qPrintable(QStringLiteral("%1 / %2: got '%3'").arg(e.context, e.source, got)));
    }
}

// The bracketed markers are translated both under QObject and under PieView, and the two must give
// the same text.
void TestResources::pseudoRowsReadAlikeInBothContexts() {
    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral("rus.qm"), QStringLiteral(VENDRIAL_BUILD_DIR)));
    // Only these two markers are checked here; their exact Russian text is checked by the table
    // test.
    for (const char* label : {"[[Files]]", "[[Other]]"}) {
        const QString model = russian.translate("QObject", label);
        // An empty result would mean no translation, and two empty strings would otherwise compare
        // as equal below.
        QVERIFY(!model.isEmpty());
        // The QObject translation is the reference the PieView one must equal.
        QCOMPARE(russian.translate("PieView", label), model);
    }
}

// The English catalogue must load and give no translation for any table row, including those that
// have Russian text, so the program shows its source texts in English.
void TestResources::englishCatalogueLoadsAndTranslatesNothing() {
    QTranslator english;
    // A missing eng.qm fails here rather than passing the loop below with empty results.
    QVERIFY(english.load(QStringLiteral("eng.qm"), QStringLiteral(VENDRIAL_BUILD_DIR)));
    for (const Entry& e : catalogue)
        QVERIFY(english.translate(e.context, e.source).isEmpty());
}

// The English catalogue matters for plurals: without it, a count of 1 would give "1 folders gone
// since %1", while eng.qm must give the singular form.
void TestResources::pluralFormsInBothCatalogues() {
    // The two catalogues are tested in turn, with one translator installed at a time.
    for (const char* file : {"eng.qm", "rus.qm"}) {
        // The translator is local to each pass of the loop, so it goes out of scope at the end of
        // each pass.
        QTranslator catalogue;
        QVERIFY(catalogue.load(QString::fromLatin1(file), QStringLiteral(VENDRIAL_BUILD_DIR)));
        // installTranslator needs the application object that QTEST_GUILESS_MAIN creates, and
        // QCoreApplication::translate only consults installed translators.
        QVERIFY(QCoreApplication::installTranslator(&catalogue));
        // Chooses which column of each plural row is expected from this catalogue.
        const bool russian = QByteArray(file) == "rus.qm";
        for (const Plural& p : plurals) {
            // Passing the count makes the lookup pick the plural form for n and replace %n with
            // it; for example, n = 2 in Russian turns "%n folders gone since %1" into "2 папки
            // исчезли с %1".
            const QString got = QCoreApplication::translate(p.context, p.source, nullptr, p.n);
            // A %1 in the expected text stays unreplaced, because translate fills in only %n.
            QCOMPARE(got, QString::fromUtf8(russian ? p.russian : p.english));
        }
        // Removed before the next catalogue is installed, so the next pass's results come from
        // that catalogue alone.
        QCoreApplication::removeTranslator(&catalogue);
    }
}

// The program reads style.qss from its working directory, the build folder.
void TestResources::styleSheetIsBesideTheProgram() {
    const QByteArray sheet = bytesOf(QStringLiteral(VENDRIAL_BUILD_DIR "/style.qss"));
    // Looking for one selector the sheet is known to style confirms that the sheet is there and is
    // the right file, not just a non-empty one.
    QVERIFY(sheet.contains("QCommandLinkButton"));
}

// Creates a QCoreApplication without a GUI and runs the slots; the .moc include that follows is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestResources)
#include "test_resources.moc"
