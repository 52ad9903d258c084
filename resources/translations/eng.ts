<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>unknown option %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 takes no value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is given twice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>give at most one folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>give a folder or --import, not both</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such folder: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a folder: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage: vendrial [options] [FOLDER]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows which folders take up the disk space below a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows this help.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows the version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scans FOLDER (the working folder when none is given) without a window and writes the result in ncdu's JSON export format to FILE (- for standard output).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows a scan saved in ncdu's JSON export format (by ncdu -o, gdu -o or --export; - for standard input); with --export, converts it without a window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows the space allocated on disk, as du does, instead of the files' sizes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Does not enter folders on other file systems.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder to scan at once on start-up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit codes:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the run failed (a write error, a folder that could not be scanned)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bad usage or bad input (an unknown option, a missing folder, a malformed file)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>standard output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>standard input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 files, %2 folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the output would overwrite the input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leaves out files and folders whose name matches PATTERN (a shell pattern; with a /, matched against the path below FOLDER). May be given more than once.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leaves out what the patterns in FILE match, one a line (# starts a comment).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leaves out folders holding a CACHEDIR.TAG with the standard signature.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--largest needs a positive whole number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>give only one of --largest, --types, --compare and --export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prints the N largest files below FOLDER (the working folder when none is given, or the scan of --import) without a window: the size in bytes, a tab and the path, one a line, largest first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prints the bytes and files below FOLDER by extension (the 30 largest, then the rest) and by category, without a window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>give --compare or --export, not both</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scans FOLDER (or reads the --import file) without a window and prints the folders whose size changed since the scan saved in FILE (an ncdu export), largest change first: the change, the old and the new bytes and the path, separated by tabs.</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vendrial</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm Directory Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete the folder '</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>' and all its contents?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error Deleting File or Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot delete '</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This folder is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scan could not be completed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright (C) 2011-2026 Morvane-Software.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thanks to Irina Volkova and Tomas Lindgren for testing and good advice.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The terms of use are in License.txt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Disk Usage (Allocated)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;One File System</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk usage: the space the files take on disk, each hard-linked file once</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apparent size: the bytes the files hold, every hard link counted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Unreadable Folders...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unreadable Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder could not be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>(%n folders could not be read)</source>
        <translation>
            <numerusform>(%Ln folder could not be read)</numerusform>
            <numerusform>(%Ln folders could not be read)</numerusform>
        </translation>
    </message>
    <message>
        <source>Error Moving to Trash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder '%1' was not moved to the trash.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files removed: %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open Scan...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ncdu JSON export (*.json);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(from %1, %2)</source>
    </message>
    <message>
        <source>&amp;Rescan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not delete %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error Opening Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not open %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not enough memory to open %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>The saved scan gives no disk usage for %n entries: their sizes are counted instead.</source>
        <translation>
            <numerusform>The saved scan gives no disk usage for %n entry: its size is counted instead.</numerusform>
            <numerusform>The saved scan gives no disk usage for %n entries: their sizes are counted instead.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 (loop)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder %1 no longer exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 no longer exists; showing %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No program is set to open %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The language file %1 was not found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Excluded Folders...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Excluded Folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The change holds from the next scan. Scan again now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>(%n folders excluded)</source>
        <translation>
            <numerusform>(%n folder excluded)</numerusform>
            <numerusform>(%n folders excluded)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files excluded</source>
        <translation>
            <numerusform>%n file excluded</numerusform>
            <numerusform>%n files excluded</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 files, %2 folders, %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 — other folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save Scan As...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Largest Files...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File &amp;Types...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Scan As</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving %1 as it is on disk now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 files, %2 folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not save the scan to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Changes...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Compare With Scan...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re&amp;member Scans</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(since %1: %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The earlier scan was made with other options (one file system or excluded folders): the changes may count other entries.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare With Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scan in %1 is of %2, not of %3. Compare all the same?</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n folders gone since %1</source>
        <translation>
            <numerusform>%n folder gone since %1</numerusform>
            <numerusform>%n folders gone since %1</numerusform>
        </translation>
    </message>
    <message>
        <source>(as of %1, scanning…)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(as of %1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PieView</name>
    <message>
        <source>[[Files]]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[[Other]]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move to &amp;Trash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy &amp;Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 bytes</source>
        <translation>
            <numerusform>%1 byte</numerusform>
            <numerusform>%1 bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>%1% of the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 files</source>
        <translation>
            <numerusform>%1 file</numerusform>
            <numerusform>%1 files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 folders</source>
        <translation>
            <numerusform>%1 folder</numerusform>
            <numerusform>%1 folders</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 folders could not be read</source>
        <translation>
            <numerusform>%1 folder could not be read</numerusform>
            <numerusform>%1 folders could not be read</numerusform>
        </translation>
    </message>
    <message>
        <source>Chart of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>new</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not there on %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 bytes on %2</source>
        <translation>
            <numerusform>%1 byte on %2</numerusform>
            <numerusform>%1 bytes on %2</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Select a Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[[Files]]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[[Other]]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Directories: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UnreadableFoldersDialog</name>
    <message>
        <source>Unreadable Folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the first %1 are listed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>The scan could not read %n folders:</source>
        <translation>
            <numerusform>The scan could not read %Ln folder:</numerusform>
            <numerusform>The scan could not read %Ln folders:</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FolderReach</name>
    <message>
        <source>%1 belongs to a scan read from a file, not to this disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is no longer the folder that was scanned</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has been replaced by a symbolic link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is no longer a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is no longer on the file system that was scanned</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 no longer exists</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderRemover</name>
    <message>
        <source>another file system is mounted there</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it was replaced while it was being removed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NcduTreeBuilder</name>
    <message>
        <source>not enough memory</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExcludedFoldersDialog</name>
    <message>
        <source>Excluded Folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leave out of scans what matches these patterns, one a line: a name such as node_modules or *.tmp, or a path below the chosen folder such as build/cache.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leave out &amp;cache folders (marked by a CACHEDIR.TAG file)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileSearchDialog</name>
    <message>
        <source>%1 files, %2 folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The search was stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file has changed since it was opened; nothing was read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The search could not be completed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LargestFilesDialog</name>
    <message>
        <source>Largest Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Containing &amp;Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move to &amp;Trash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy &amp;Path</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileTypesDialog</name>
    <message>
        <source>File Types</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>By extension</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>By category</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no extension)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(other)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archives and disk images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Documents</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileActions</name>
    <message>
        <source>The file '%1' was not moved to the trash.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm File Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete the file '%1'?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScanSaver</name>
    <message>
        <source>the file has changed since it was opened</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportFileWalk</name>
    <message>
        <source>the folder is not in the saved scan</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScanRecord</name>
    <message>
        <source>not a scan record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a scan record of another version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not enough memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a damaged scan record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a truncated scan record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read the scan record</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordStore</name>
    <message>
        <source>cannot make the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot write in %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stopped</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChangesDialog</name>
    <message>
        <source>Changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Since %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Before</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>new</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>gone</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
