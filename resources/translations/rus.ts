<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>unknown option %1</source>
        <translation>неизвестный параметр %1</translation>
    </message>
    <message>
        <source>%1 needs a file name</source>
        <translation>%1 требует имени файла</translation>
    </message>
    <message>
        <source>%1 takes no value</source>
        <translation>%1 не принимает значения</translation>
    </message>
    <message>
        <source>%1 is given twice</source>
        <translation>%1 указан дважды</translation>
    </message>
    <message>
        <source>give at most one folder</source>
        <translation>укажите не больше одной папки</translation>
    </message>
    <message>
        <source>give a folder or --import, not both</source>
        <translation>укажите папку или --import, но не то и другое</translation>
    </message>
    <message>
        <source>no such folder: %1</source>
        <translation>нет такой папки: %1</translation>
    </message>
    <message>
        <source>not a folder: %1</source>
        <translation>не папка: %1</translation>
    </message>
    <message>
        <source>no such file: %1</source>
        <translation>нет такого файла: %1</translation>
    </message>
    <message>
        <source>Usage: vendrial [options] [FOLDER]</source>
        <translation>Использование: vendrial [параметры] [ПАПКА]</translation>
    </message>
    <message>
        <source>Shows which folders take up the disk space below a folder.</source>
        <translation>Показывает, какие папки занимают место на диске внутри папки.</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Параметры:</translation>
    </message>
    <message>
        <source>Shows this help.</source>
        <translation>Показывает эту справку.</translation>
    </message>
    <message>
        <source>Shows the version.</source>
        <translation>Показывает версию.</translation>
    </message>
    <message>
        <source>Scans FOLDER (the working folder when none is given) without a window and writes the result in ncdu's JSON export format to FILE (- for standard output).</source>
        <translation>Сканирует ПАПКУ (без неё — рабочую папку) без окна и записывает результат в формате экспорта JSON программы ncdu в FILE (- — стандартный вывод).</translation>
    </message>
    <message>
        <source>Shows a scan saved in ncdu's JSON export format (by ncdu -o, gdu -o or --export; - for standard input); with --export, converts it without a window.</source>
        <translation>Показывает скан, сохранённый в формате экспорта JSON программы ncdu (ncdu -o, gdu -o или --export; - — стандартный ввод); с --export преобразует его без окна.</translation>
    </message>
    <message>
        <source>Shows the space allocated on disk, as du does, instead of the files' sizes.</source>
        <translation>Показывает место, занятое на диске, как du, а не размеры файлов.</translation>
    </message>
    <message>
        <source>Does not enter folders on other file systems.</source>
        <translation>Не заходит в папки на других файловых системах.</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>Аргументы:</translation>
    </message>
    <message>
        <source>Folder to scan at once on start-up.</source>
        <translation>Папка, которую сканировать сразу при запуске.</translation>
    </message>
    <message>
        <source>Exit codes:</source>
        <translation>Коды завершения:</translation>
    </message>
    <message>
        <source>done</source>
        <translation>готово</translation>
    </message>
    <message>
        <source>the run failed (a write error, a folder that could not be scanned)</source>
        <translation>запуск не удался (ошибка записи, папку не удалось просканировать)</translation>
    </message>
    <message>
        <source>bad usage or bad input (an unknown option, a missing folder, a malformed file)</source>
        <translation>неверный вызов или неверные данные (неизвестный параметр, нет папки, испорченный файл)</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>стандартный вывод</translation>
    </message>
    <message>
        <source>standard input</source>
        <translation>стандартный ввод</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>не удаётся записать %1: %2</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>не удаётся прочитать %1: %2</translation>
    </message>
    <message>
        <source>%1 files, %2 folders</source>
        <translation>файлов: %1, папок: %2</translation>
    </message>
    <message>
        <source>the output would overwrite the input</source>
        <translation>вывод записал бы поверх ввода</translation>
    </message>
    <message>
        <source>Leaves out files and folders whose name matches PATTERN (a shell pattern; with a /, matched against the path below FOLDER). May be given more than once.</source>
        <translation>Исключает файлы и папки, имя которых подходит под ШАБЛОН (шаблон оболочки; шаблон с / сравнивается с путём внутри ПАПКИ). Можно указать несколько раз.</translation>
    </message>
    <message>
        <source>Leaves out what the patterns in FILE match, one a line (# starts a comment).</source>
        <translation>Исключает то, что подходит под шаблоны из ФАЙЛА, по одному в строке (# начинает комментарий).</translation>
    </message>
    <message>
        <source>Leaves out folders holding a CACHEDIR.TAG with the standard signature.</source>
        <translation>Исключает папки с файлом CACHEDIR.TAG со стандартной подписью.</translation>
    </message>
    <message>
        <source>--largest needs a positive whole number</source>
        <translation>--largest требует целого положительного числа</translation>
    </message>
    <message>
        <source>give only one of --largest, --types, --compare and --export</source>
        <translation>укажите только один из параметров --largest, --types, --compare и --export</translation>
    </message>
    <message>
        <source>Prints the N largest files below FOLDER (the working folder when none is given, or the scan of --import) without a window: the size in bytes, a tab and the path, one a line, largest first.</source>
        <translation>Выводит без окна N самых больших файлов в ПАПКЕ (без неё — в рабочей папке, или в сканировании из --import): размер в байтах, табуляцию и путь, по одному в строке, начиная с самого большого.</translation>
    </message>
    <message>
        <source>Prints the bytes and files below FOLDER by extension (the 30 largest, then the rest) and by category, without a window.</source>
        <translation>Выводит без окна байты и файлы в ПАПКЕ по расширениям (30 самых больших, затем остальные) и по категориям.</translation>
    </message>
    <message>
        <source>give --compare or --export, not both</source>
        <translation>укажите --compare или --export, но не оба</translation>
    </message>
    <message>
        <source>Scans FOLDER (or reads the --import file) without a window and prints the folders whose size changed since the scan saved in FILE (an ncdu export), largest change first: the change, the old and the new bytes and the path, separated by tabs.</source>
        <translation>Сканирует FOLDER (или читает файл --import) без окна и выводит папки, размер которых изменился со времени сканирования, сохранённого в FILE (экспорт ncdu), начиная с наибольшего изменения: изменение, прежний и новый размер в байтах и путь, через табуляцию.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Label</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quantity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Запуск</translation>
    </message>
    <message>
        <source>Vendrial</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Help...</source>
        <translation>Справка...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Confirm Directory Delete</source>
        <translation>Подтверждение удаления директории</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the folder '</source>
        <translation>Вы действительно хотите удалить папку '</translation>
    </message>
    <message>
        <source>' and all its contents?</source>
        <translation>' и все ее содержимое?</translation>
    </message>
    <message>
        <source>Error Deleting File or Folder</source>
        <translation>Ошибка удаления файла или папки</translation>
    </message>
    <message>
        <source>Cannot delete '</source>
        <translation>Невозможно удалить '</translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Русский</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Empty Folder</source>
        <translation>Пустая Папка</translation>
    </message>
    <message>
        <source>This folder is empty.</source>
        <translation>Эта папка пуста.</translation>
    </message>
    <message>
        <source>The scan could not be completed: %1</source>
        <translation>Сканирование не удалось завершить: %1</translation>
    </message>
    <message>
        <source>Copyright (C) 2011-2026 Morvane-Software.</source>
        <translation>© 2011-2026 Morvane-Software.</translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <translation>Все права защищены.</translation>
    </message>
    <message>
        <source>Thanks to Irina Volkova and Tomas Lindgren for testing and good advice.</source>
        <translation>Спасибо Ирине Волковой и Томасу Линдгрену за проверку и добрые советы.</translation>
    </message>
    <message>
        <source>The terms of use are in License.txt.</source>
        <translation>Условия использования — в файле License.txt.</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Вид</translation>
    </message>
    <message>
        <source>&amp;Disk Usage (Allocated)</source>
        <translation>&amp;Занятое место на диске</translation>
    </message>
    <message>
        <source>&amp;One File System</source>
        <translation>Одна &amp;файловая система</translation>
    </message>
    <message>
        <source>Disk usage: the space the files take on disk, each hard-linked file once</source>
        <translation>Занятое место: сколько места файлы занимают на диске, файл с жёсткими ссылками — один раз</translation>
    </message>
    <message>
        <source>Apparent size: the bytes the files hold, every hard link counted</source>
        <translation>Видимый размер: сколько байт содержат файлы, каждая жёсткая ссылка учтена</translation>
    </message>
    <message>
        <source>&amp;Unreadable Folders...</source>
        <translation>&amp;Недоступные папки...</translation>
    </message>
    <message>
        <source>Unreadable Folder</source>
        <translation>Недоступная папка</translation>
    </message>
    <message>
        <source>The folder could not be read.</source>
        <translation>Не удалось прочитать папку.</translation>
    </message>
    <message numerus="yes">
        <source>(%n folders could not be read)</source>
        <translation>
            <numerusform>(%Ln папку не удалось прочитать)</numerusform>
            <numerusform>(%Ln папки не удалось прочитать)</numerusform>
            <numerusform>(%Ln папок не удалось прочитать)</numerusform>
        </translation>
    </message>
    <message>
        <source>Error Moving to Trash</source>
        <translation>Ошибка перемещения в корзину</translation>
    </message>
    <message>
        <source>The folder '%1' was not moved to the trash.</source>
        <translation>Папка '%1' не перемещена в корзину.</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Удаление</translation>
    </message>
    <message>
        <source>Files removed: %1 of %2</source>
        <translation>Удалено файлов: %1 из %2</translation>
    </message>
    <message>
        <source>&amp;Open Scan...</source>
        <translation>&amp;Открыть результаты сканирования...</translation>
    </message>
    <message>
        <source>Open Scan</source>
        <translation>Открыть результаты сканирования</translation>
    </message>
    <message>
        <source>ncdu JSON export (*.json);;All files (*)</source>
        <translation>Экспорт ncdu в JSON (*.json);;Все файлы (*)</translation>
    </message>
    <message>
        <source>The file could not be read: %1</source>
        <translation>Не удалось прочитать файл: %1</translation>
    </message>
    <message>
        <source>(from %1, %2)</source>
        <translation>(из %1, %2)</translation>
    </message>
    <message>
        <source>&amp;Rescan</source>
        <translation>&amp;Обновить</translation>
    </message>
    <message>
        <source>Could not delete %1: %2</source>
        <translation>Не удалось удалить %1: %2</translation>
    </message>
    <message>
        <source>Error Opening Folder</source>
        <translation>Ошибка открытия папки</translation>
    </message>
    <message>
        <source>Could not open %1: %2</source>
        <translation>Не удалось открыть %1: %2</translation>
    </message>
    <message>
        <source>not enough memory to open %1</source>
        <translation>недостаточно памяти, чтобы открыть %1</translation>
    </message>
    <message numerus="yes">
        <source>The saved scan gives no disk usage for %n entries: their sizes are counted instead.</source>
        <translation>
            <numerusform>Для %n записи сохранённые результаты не указывают занятое место: учтён её размер.</numerusform>
            <numerusform>Для %n записей сохранённые результаты не указывают занятое место: учтены их размеры.</numerusform>
            <numerusform>Для %n записей сохранённые результаты не указывают занятое место: учтены их размеры.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 (loop)</source>
        <translation>%1 (петля)</translation>
    </message>
    <message>
        <source>The folder %1 no longer exists.</source>
        <translation>Папки %1 больше нет.</translation>
    </message>
    <message>
        <source>%1 no longer exists; showing %2.</source>
        <translation>%1 больше нет; показана папка %2.</translation>
    </message>
    <message>
        <source>No program is set to open %1.</source>
        <translation>Не задана программа, чтобы открыть %1.</translation>
    </message>
    <message>
        <source>The language file %1 was not found.</source>
        <translation>Файл языка %1 не найден.</translation>
    </message>
    <message>
        <source>&amp;Excluded Folders...</source>
        <translation>Исключённые &amp;папки...</translation>
    </message>
    <message>
        <source>Excluded Folders</source>
        <translation>Исключённые папки</translation>
    </message>
    <message>
        <source>The change holds from the next scan. Scan again now?</source>
        <translation>Изменение действует со следующего сканирования. Просканировать заново сейчас?</translation>
    </message>
    <message numerus="yes">
        <source>(%n folders excluded)</source>
        <translation>
            <numerusform>(%n папка исключена)</numerusform>
            <numerusform>(%n папки исключены)</numerusform>
            <numerusform>(%n папок исключено)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files excluded</source>
        <translation>
            <numerusform>%n файл исключён</numerusform>
            <numerusform>%n файла исключены</numerusform>
            <numerusform>%n файлов исключено</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 files, %2 folders, %3</source>
        <translation>%1 файлов, %2 папок, %3</translation>
    </message>
    <message>
        <source>%1 — other folders</source>
        <translation>%1 — остальные папки</translation>
    </message>
    <message>
        <source>&amp;Save Scan As...</source>
        <translation>&amp;Сохранить результаты как...</translation>
    </message>
    <message>
        <source>&amp;Largest Files...</source>
        <translation>&amp;Крупнейшие файлы...</translation>
    </message>
    <message>
        <source>File &amp;Types...</source>
        <translation>&amp;Типы файлов...</translation>
    </message>
    <message>
        <source>Save Scan As</source>
        <translation>Сохранить результаты как</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Сохранение %1</translation>
    </message>
    <message>
        <source>Saving %1 as it is on disk now</source>
        <translation>Сохранение %1 в нынешнем виде на диске</translation>
    </message>
    <message>
        <source>%1 files, %2 folders</source>
        <translation>файлов: %1, папок: %2</translation>
    </message>
    <message>
        <source>Could not save the scan to %1: %2</source>
        <translation>Не удалось сохранить результаты в %1: %2</translation>
    </message>
    <message>
        <source>&amp;Changes...</source>
        <translation>&amp;Изменения...</translation>
    </message>
    <message>
        <source>&amp;Compare With Scan...</source>
        <translation>Сра&amp;внить с результатами...</translation>
    </message>
    <message>
        <source>Re&amp;member Scans</source>
        <translation>Запоминать &amp;сканирования</translation>
    </message>
    <message>
        <source>(since %1: %2)</source>
        <translation>(с %1: %2)</translation>
    </message>
    <message>
        <source>The earlier scan was made with other options (one file system or excluded folders): the changes may count other entries.</source>
        <translation>Прежнее сканирование сделано с другими настройками (одна файловая система или исключённые папки): изменения могут учитывать другие записи.</translation>
    </message>
    <message>
        <source>Compare With Scan</source>
        <translation>Сравнить с результатами</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>Чтение %1</translation>
    </message>
    <message>
        <source>Could not read %1: %2</source>
        <translation>Не удалось прочитать %1: %2</translation>
    </message>
    <message>
        <source>The scan in %1 is of %2, not of %3. Compare all the same?</source>
        <translation>Результаты в %1 относятся к %2, а не к %3. Всё равно сравнить?</translation>
    </message>
    <message numerus="yes">
        <source>%n folders gone since %1</source>
        <translation>
            <numerusform>%n папка исчезла с %1</numerusform>
            <numerusform>%n папки исчезли с %1</numerusform>
            <numerusform>%n папок исчезло с %1</numerusform>
        </translation>
    </message>
    <message>
        <source>(as of %1, scanning…)</source>
        <translation>(на %1, идёт сканирование…)</translation>
    </message>
    <message>
        <source>(as of %1)</source>
        <translation>(на %1)</translation>
    </message>
</context>
<context>
    <name>PieView</name>
    <message>
        <source>[[Files]]</source>
        <translation>[[Файлы]]</translation>
    </message>
    <message>
        <source>[[Other]]</source>
        <translation>[[Остальное]]</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Удалить</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Показать</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Открыть</translation>
    </message>
    <message>
        <source>Move to &amp;Trash</source>
        <translation>В &amp;корзину</translation>
    </message>
    <message>
        <source>Copy &amp;Path</source>
        <translation>Копировать пу&amp;ть</translation>
    </message>
    <message numerus="yes">
        <source>%1 bytes</source>
        <translation>
            <numerusform>%1 байт</numerusform>
            <numerusform>%1 байта</numerusform>
            <numerusform>%1 байт</numerusform>
        </translation>
    </message>
    <message>
        <source>%1% of the folder</source>
        <translation>%1% папки</translation>
    </message>
    <message numerus="yes">
        <source>%1 files</source>
        <translation>
            <numerusform>%1 файл</numerusform>
            <numerusform>%1 файла</numerusform>
            <numerusform>%1 файлов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 folders</source>
        <translation>
            <numerusform>%1 папка</numerusform>
            <numerusform>%1 папки</numerusform>
            <numerusform>%1 папок</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 folders could not be read</source>
        <translation>
            <numerusform>%1 папку не удалось прочитать</numerusform>
            <numerusform>%1 папки не удалось прочитать</numerusform>
            <numerusform>%1 папок не удалось прочитать</numerusform>
        </translation>
    </message>
    <message>
        <source>Chart of %1</source>
        <translation>Диаграмма папки %1</translation>
    </message>
    <message>
        <source>new</source>
        <translation>новая</translation>
    </message>
    <message>
        <source>Not there on %1</source>
        <translation>Не было на %1</translation>
    </message>
    <message numerus="yes">
        <source>%1 bytes on %2</source>
        <translation>
            <numerusform>%1 байт на %2</numerusform>
            <numerusform>%1 байта на %2</numerusform>
            <numerusform>%1 байт на %2</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Select a Directory</source>
        <translation>Выбрать директорию</translation>
    </message>
    <message>
        <source>[[Files]]</source>
        <translation>[[Файлы]]</translation>
    </message>
    <message>
        <source>[[Other]]</source>
        <translation>[[Остальное]]</translation>
    </message>
    <message>
        <source>Total: </source>
        <translation>Итого: </translation>
    </message>
    <message>
        <source>Files: </source>
        <translation>Файлов: </translation>
    </message>
    <message>
        <source>Directories: </source>
        <translation>Директорий: </translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
</context>
<context>
    <name>UnreadableFoldersDialog</name>
    <message>
        <source>Unreadable Folders</source>
        <translation>Недоступные папки</translation>
    </message>
    <message>
        <source>the first %1 are listed.</source>
        <translation>показаны первые %1.</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Копировать</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message numerus="yes">
        <source>The scan could not read %n folders:</source>
        <translation>
            <numerusform>Не удалось прочитать %Ln папку:</numerusform>
            <numerusform>Не удалось прочитать %Ln папки:</numerusform>
            <numerusform>Не удалось прочитать %Ln папок:</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FolderReach</name>
    <message>
        <source>%1 belongs to a scan read from a file, not to this disk</source>
        <translation>%1 относится к результатам сканирования из файла, а не к этому диску</translation>
    </message>
    <message>
        <source>%1 is no longer the folder that was scanned</source>
        <translation>%1 — уже не та папка, которая была просканирована</translation>
    </message>
    <message>
        <source>%1 has been replaced by a symbolic link</source>
        <translation>%1 заменена символической ссылкой</translation>
    </message>
    <message>
        <source>%1 is no longer a folder</source>
        <translation>%1 больше не является папкой</translation>
    </message>
    <message>
        <source>%1 is no longer on the file system that was scanned</source>
        <translation>%1 находится уже не в той файловой системе, которая была просканирована</translation>
    </message>
    <message>
        <source>%1 no longer exists</source>
        <translation>%1 больше не существует</translation>
    </message>
</context>
<context>
    <name>FolderRemover</name>
    <message>
        <source>another file system is mounted there</source>
        <translation>там смонтирована другая файловая система</translation>
    </message>
    <message>
        <source>it was replaced while it was being removed</source>
        <translation>её заменили во время удаления</translation>
    </message>
</context>
<context>
    <name>NcduTreeBuilder</name>
    <message>
        <source>not enough memory</source>
        <translation>недостаточно памяти</translation>
    </message>
</context>
<context>
    <name>ExcludedFoldersDialog</name>
    <message>
        <source>Excluded Folders</source>
        <translation>Исключённые папки</translation>
    </message>
    <message>
        <source>Leave out of scans what matches these patterns, one a line: a name such as node_modules or *.tmp, or a path below the chosen folder such as build/cache.</source>
        <translation>Не сканировать то, что подходит под эти шаблоны, по одному в строке: имя, например node_modules или *.tmp, или путь внутри выбранной папки, например build/cache.</translation>
    </message>
    <message>
        <source>Leave out &amp;cache folders (marked by a CACHEDIR.TAG file)</source>
        <translation>Пропускать папки &amp;кэша (помеченные файлом CACHEDIR.TAG)</translation>
    </message>
</context>
<context>
    <name>FileSearchDialog</name>
    <message>
        <source>%1 files, %2 folders</source>
        <translation>файлов: %1, папок: %2</translation>
    </message>
    <message>
        <source>The search was stopped.</source>
        <translation>Поиск остановлен.</translation>
    </message>
    <message>
        <source>The file has changed since it was opened; nothing was read.</source>
        <translation>Файл изменился с тех пор, как был открыт; ничего не прочитано.</translation>
    </message>
    <message>
        <source>The search could not be completed: %1</source>
        <translation>Поиск не удалось завершить: %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>LargestFilesDialog</name>
    <message>
        <source>Largest Files</source>
        <translation>Крупнейшие файлы</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Папка</translation>
    </message>
    <message>
        <source>Open Containing &amp;Folder</source>
        <translation>Открыть содержащую &amp;папку</translation>
    </message>
    <message>
        <source>Move to &amp;Trash</source>
        <translation>В &amp;корзину</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Удалить</translation>
    </message>
    <message>
        <source>Copy &amp;Path</source>
        <translation>Копировать пу&amp;ть</translation>
    </message>
</context>
<context>
    <name>FileTypesDialog</name>
    <message>
        <source>File Types</source>
        <translation>Типы файлов</translation>
    </message>
    <message>
        <source>By extension</source>
        <translation>По расширению</translation>
    </message>
    <message>
        <source>By category</source>
        <translation>По категории</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Файлы</translation>
    </message>
    <message>
        <source>(no extension)</source>
        <translation>(без расширения)</translation>
    </message>
    <message>
        <source>(other)</source>
        <translation>(прочие)</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Аудио</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Изображения</translation>
    </message>
    <message>
        <source>Archives and disk images</source>
        <translation>Архивы и образы дисков</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Документы</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Код</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Прочее</translation>
    </message>
</context>
<context>
    <name>FileActions</name>
    <message>
        <source>The file '%1' was not moved to the trash.</source>
        <translation>Файл '%1' не перемещён в корзину.</translation>
    </message>
    <message>
        <source>Confirm File Delete</source>
        <translation>Подтверждение удаления файла</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the file '%1'?</source>
        <translation>Вы уверены, что хотите удалить файл '%1'?</translation>
    </message>
</context>
<context>
    <name>ScanSaver</name>
    <message>
        <source>the file has changed since it was opened</source>
        <translation>файл изменился с тех пор, как был открыт</translation>
    </message>
</context>
<context>
    <name>ExportFileWalk</name>
    <message>
        <source>the folder is not in the saved scan</source>
        <translation>этой папки нет в сохранённом сканировании</translation>
    </message>
</context>
<context>
    <name>ScanRecord</name>
    <message>
        <source>not a scan record</source>
        <translation>не запись сканирования</translation>
    </message>
    <message>
        <source>a scan record of another version</source>
        <translation>запись сканирования другой версии</translation>
    </message>
    <message>
        <source>not enough memory</source>
        <translation>недостаточно памяти</translation>
    </message>
    <message>
        <source>a damaged scan record</source>
        <translation>повреждённая запись сканирования</translation>
    </message>
    <message>
        <source>a truncated scan record</source>
        <translation>обрезанная запись сканирования</translation>
    </message>
    <message>
        <source>cannot read the scan record</source>
        <translation>не удаётся прочитать запись сканирования</translation>
    </message>
</context>
<context>
    <name>RecordStore</name>
    <message>
        <source>cannot make the folder %1</source>
        <translation>не удаётся создать папку %1</translation>
    </message>
    <message>
        <source>cannot write in %1: %2</source>
        <translation>не удаётся записать в %1: %2</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>остановлено</translation>
    </message>
</context>
<context>
    <name>ChangesDialog</name>
    <message>
        <source>Changes</source>
        <translation>Изменения</translation>
    </message>
    <message>
        <source>Since %1</source>
        <translation>С %1</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Изменение</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Было</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Стало</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Папка</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>new</source>
        <translation>новая</translation>
    </message>
    <message>
        <source>gone</source>
        <translation>удалена</translation>
    </message>
</context>
</TS>
