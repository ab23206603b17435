#pragma once
// Where the customer EDI files of a company live under its EDI documents folder: the received
// files once processed and the status files sent.
#include <QString>

// <carpeta>/procesados/<empresa>/<año>/<empresa><año><nnnnn>.txt
QString RutaFicheroEDIRecibido(const QString& carpeta, int empresa, int ano, int codigo);
// <carpeta>/enviados/<empresa>/<name>; only the name's last part counts, so a stored name never
// reaches outside the folder.
QString RutaFicheroEDIEnviado(const QString& carpeta, int empresa, const QString& nombreFichero);
