#include "TIniFile.h"

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <string>

class TIniFile::Content : public CSimpleIniA
{
public:
    Content() { SetUnicode(true); }
};

TIniFile::TIniFile(const QString &fileName)
    : Name(fileName)
    , Data(std::make_unique<Content>())
{
    QFile file(Name);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        Unreadable = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    // A NUL byte means this is no INI text: the parser would stop at it and a
    // save would cut off whatever follows.
    if (file.error() != QFileDevice::NoError || bytes.contains('\0')
        || Data->LoadData(bytes.constData(), size_t(bytes.size())) < 0) {
        Unreadable = true;
        Data->Reset();
    }
}

TIniFile::~TIniFile() = default;

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const char *value = Data->GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return value ? QString::fromUtf8(value) : defaultValue;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Data->SetValue(section.toUtf8().constData(), key.toUtf8().constData(), value.toUtf8().constData());
}

void TIniFile::UpdateFile()
{
    const auto fail = [this] {
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(QFileInfo(Name).absoluteFilePath()).toStdString());
    };
    if (Unreadable)
        fail();
    std::string text;
    if (Data->Save(text) < 0)
        fail();
    // Written beside the old file and renamed over it: a failure at any point
    // leaves the old file as it was.
    QSaveFile file(Name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.commit())
        fail();
}
