/*
 * Builds the paths of processed and sent EDI files as text, without checking that they exist.
 */
#include "trips/FicherosEDI.h"

#include <QDir>
#include <QFileInfo>

QString RutaFicheroEDIRecibido(const QString& carpeta, int empresa, int ano, int codigo)
{
    const QString e = QString::number(empresa);
    const QString a = QString::number(ano);
    // Company 3, year 2024 and code 57 give procesados/3/2024/3202400057.txt; a code longer than
    // five digits is kept whole.
    return QDir::cleanPath(carpeta + QStringLiteral("/procesados/") + e + QLatin1Char('/') + a + QLatin1Char('/') + e + a
                           + QStringLiteral("%1").arg(codigo, 5, 10, QLatin1Char('0')) + QStringLiteral(".txt"));
}

QString RutaFicheroEDIEnviado(const QString& carpeta, int empresa, const QString& nombreFichero)
{
    // Stored names may carry either separator.
    QString nombre = nombreFichero;
    nombre.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // fileName drops the folders of the stored name, so a/b/x.txt ends as x.txt.
    return QDir::cleanPath(carpeta + QStringLiteral("/enviados/") + QString::number(empresa) + QLatin1Char('/')
                           + QFileInfo(nombre).fileName());
}
