#pragma once
// The master-data catalogues, each told once: its table and numbering, its messages, the
// checks before a delete, its list and edit windows' names and captions, and the editors of
// its edit window. The windows and the data module are the kit's (core/DModCatalogo,
// widgets/ListWindow, widgets/EditWindow).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/DModCatalogo.h"

namespace masterdata {

enum class Catalogo {
    TiposGasto,
    TiposIncidencia,
    TiposConcepto,
    TiposContrato,
    Delegaciones,
    TiposIncremento,
    TiposDieta,
    TiposDocumento,
    Paises,
    Provincias,
    TiposContenedor,
    TiposVehiculo,
    EstadosTransporte,
    Poblaciones,
    Intermediarios,
    Navieras,
    Bancos,
    FormasPago,
};

// Every catalogue, in menu order.
QList<Catalogo> TodosLosCatalogos();

enum class TipoEditor {
    Texto,     // a line of text of `ancho` characters
    Memo,      // several lines
    Entero,
    Decimal,   // `decimales` places
    Casilla,   // a check box storing 1 / 0
    Opciones,  // a drop-down of `opciones`
    Consulta,  // a drop-down of the rows of `consulta` (VALOR, TEXTO; :EMPRESA bound)
};

struct EditorCatalogo {
    QString etiqueta;
    QString campo;
    TipoEditor tipo = TipoEditor::Texto;
    int ancho = 0;
    int decimales = 2;
    QList<QPair<QVariant, QString>> opciones;
    QString consulta;
};

struct FichaCatalogo {
    Catalogo catalogo;
    QString ventanaLista;   // object name of the list window
    QString tituloLista;
    QString ventanaEdicion; // object name (window kind) of the edit window
    QString tituloEdicion;
    DescripcionCatalogo descripcion;
    QStringList columnas;   // fields the list shows, in order; the rest are hidden
    QList<EditorCatalogo> editores;
};

FichaCatalogo Ficha(Catalogo catalogo);

} // namespace masterdata
