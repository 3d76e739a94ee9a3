// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniFile.h"

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <string>

class IniFile::Content : public CSimpleIniA
{
public:
    Content() { SetUnicode(true); }
};

IniFile::IniFile(const QString &fileName)
    : m_fileName(fileName)
    , m_content(std::make_unique<Content>())
{
    QFile file(m_fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadable = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    // A NUL byte means this is no INI text: the parser would stop at it and a
    // save would cut off whatever follows.
    if (file.error() != QFileDevice::NoError || bytes.contains('\0')
        || m_content->LoadData(bytes.constData(), size_t(bytes.size())) < 0) {
        m_unreadable = true;
        m_content->Reset();
    }
}

IniFile::~IniFile() = default;

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    const char *value = m_content->GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return value ? QString::fromUtf8(value) : defaultValue;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    m_content->SetValue(section.toUtf8().constData(), key.toUtf8().constData(), value.toUtf8().constData());
}

void IniFile::save()
{
    const auto fail = [this] {
        throw SettingsFileError(QStringLiteral("Unable to write to %1").arg(QFileInfo(m_fileName).absoluteFilePath()).toStdString());
    };
    if (m_unreadable)
        fail();
    std::string text;
    if (m_content->Save(text) < 0)
        fail();
    // Written beside the old file and renamed over it: a failure at any point
    // leaves the old file as it was.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.commit())
        fail();
}
