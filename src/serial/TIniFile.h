#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

// An error of the settings file: "Unable to write to <file>".
class EIniFileException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An INI file: sections of keys with text values. Names of sections and keys
// match without regard to letter case. Reading a missing file, section or
// key gives the default; a stored empty value is read as empty. Writes are
// kept in memory until UpdateFile, which replaces the file in one step and
// keeps every other section, key and comment it held.
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    QString FileName() const { return Name; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &key, const QString &value);

    // Puts the writes into the file. A file that could not be read is not
    // overwritten, so that nothing it holds is lost. Throws EIniFileException.
    void UpdateFile();

private:
    class Content;

    QString Name;
    std::unique_ptr<Content> Data;
    bool Unreadable = false; // the file is there, but could not be read or is not text
};
