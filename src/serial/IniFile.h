// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

// An error of the settings file: "Unable to write to <file>".
class SettingsFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An INI file: sections of keys with text values. Names of sections and keys
// match without regard to letter case. Reading a missing file, section or
// key gives the default; a stored empty value is read as empty. Writes are
// kept in memory until save, which replaces the file in one step and
// keeps every other section, key and comment it held.
class IniFile
{
public:
    explicit IniFile(const QString &fileName);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    QString value(const QString &section, const QString &key, const QString &defaultValue) const;
    void setValue(const QString &section, const QString &key, const QString &value);

    // Puts the writes into the file. A file that could not be read is not
    // overwritten, so that nothing it holds is lost. Throws SettingsFileError.
    void save();

private:
    class Content;

    QString m_fileName;
    std::unique_ptr<Content> m_content;
    bool m_unreadable = false; // the file is there, but could not be read or is not text
};
