#pragma once
// The settings editor of a connection service, written once and built for each service: the
// general values and the companies of the service's key, read into editable records and written
// back whole. Values the editor does not show (in the key or in a company's subkey) are kept;
// passwords are stored enciphered for the subkey they end up in.
#include <QString>
#include <QStringList>
#include <vector>

#include "servicehost/UtilConfigServicio.h"

namespace servicehost {

// What tells the builds apart.
struct TParametrosEditorServicio {
    QString Servicio;               // settings key and service name
    QString Titulo;                 // program and window caption
    QString GrupoWebservice;        // caption of the web-service group
    QString EtiquetaOrganizacion;   // label of the organization code
};
TParametrosEditorServicio ParametrosEditorPortic();
TParametrosEditorServicio ParametrosEditorValencia();

// Levels of "Registro:" and "Eventos:", in list order from 0.
QStringList NivelesRegistro();

// One company of the editor.
struct TEmpresaEditor {
    TConfigEmpresa Datos;
    QString Subclave;                    // the subkey it was read from; empty for a new one
    std::vector<TValorConfig> Otros;     // values of that subkey the editor does not show
    QStringList Ilegibles;               // passwords that could not be deciphered (kept as stored
                                         // unless a new one is typed)
};

struct TConfigEditor {
    int Frecuencia = 0, Caducidad = 0, Eliminacion = 0;
    int NivelRegistro = 0, NivelEventos = 4;
    QString LogFichero;
    // The web service's addresses (empty: the production and test ones the service knows), the
    // extra trusted certificates (PEM file; empty: the system's) and the longest wait, in
    // seconds, before a company whose database failed is tried again; the longest, in seconds,
    // a company's turn spends with the web service in a cycle (0: no limit but each call's).
    QString WSURLProduccion, WSURLPruebas, WSFicheroCA;
    int EsperaMaximaReconexion = 300;
    int PlazoRevision = kPlazoRevisionDefecto;
    std::vector<TEmpresaEditor> Empresas;
    QStringList Avisos;   // problems met while reading
};

// Reads the service's settings (the key is created when missing).
TConfigEditor LeeConfigEditor(TConfig& config);
// Writes them back in one save: general values, then the companies as subkeys 1, 2, ...
void GuardaConfigEditor(TConfig& config, const TConfigEditor& datos);

// A whole number of a field, from 0 up; throws EVelmora naming the field otherwise.
int NumeroCampo(const QString& texto, const QString& campo);
// An address of a field: empty, or http:// or https:// and a host; throws EVelmora otherwise.
QString DireccionCampo(const QString& texto, const QString& campo);
// A certificate file of a field: empty, or a file that exists; throws EVelmora otherwise.
QString FicheroCampo(const QString& texto, const QString& campo);

} // namespace servicehost
