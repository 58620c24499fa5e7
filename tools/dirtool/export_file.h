/* Where dirtool's export goes: standard output, or a file that is replaced only by a whole
 * export.
 *
 * A file is written under a temporary name of its own beside it (FILE.tmp-XXXXXX, made with
 * O_CREAT | O_EXCL, so that nothing planted at that name, a symbolic link least of all, is
 * followed or overwritten), synced, and renamed over FILE when complete; then the folder is
 * synced. Several exports to one FILE at once each write their own temporary file and FILE ends
 * as one of them, whole. Until the rename, FILE is as it was; a failed or interrupted export
 * (SIGINT, SIGTERM, SIGHUP) removes its temporary file. FILE gets the permissions of the file it
 * replaces, or those a new file gets (0666 less the umask).
 *
 * An export holds its temporary file locked (flock) until it has its name, so that an export
 * killed outright (SIGKILL, a crash), which leaves its file, can be told from one that still
 * runs: each export first removes the FILE.tmp-XXXXXX files of this user that no live process
 * holds locked, as store creation does with its own. Another user's file and a symbolic link of
 * that name stay.
 *
 * A FILE that exists and is neither a regular file nor a folder (a device such as /dev/null, a
 * FIFO) is written in place: it cannot be replaced, and it is what was asked for.
 *
 * States: closed -> open (open) -> written (commit) or discarded (the destructor, or a failed
 * step of commit). Every failure is told as "writing FILE: <reason>". */
#ifndef TOOLS_DIRTOOL_EXPORT_FILE_H
#define TOOLS_DIRTOOL_EXPORT_FILE_H

#include <string>

class ExportFile {
public:
    ExportFile() = default;
    ~ExportFile();
    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;

    /* Opens path for the export; "" or "-" is standard output. false with the reason. */
    bool open(const std::string &path, std::string *error);

    /* Writes all of bytes. false with the reason (and the export is then to be given up). */
    bool write(const std::string &bytes, std::string *error);

    /* Makes the export whole: for a file, synced and given its name. false with the reason, and
     * FILE is as it was. A folder that cannot be synced after the rename is no failure: *warning
     * says so. */
    bool commit(std::string *error, std::string *warning);

    /* The export's name in messages: FILE, or "standard output". */
    const std::string &shown() const { return shown_; }

private:
    void discard();
    std::string failure(int error_number) const;

    int fd_ = -1;           /* written to; 1 for standard output */
    std::string path_;      /* FILE, or "" for standard output */
    std::string directory_; /* the folder that holds FILE */
    std::string temporary_; /* the temporary file while open, or "" (standard output, in place) */
    std::string shown_;     /* for messages */
};

#endif
