#pragma once
// The editors of the company settings window: one row per EMPRESAS column, with the page path
// (tabs joined by "/"), the group, the caption and the kind of editor.
#include <QList>
#include <QString>

enum class TipoCampoEmpresa {
    Texto,     // one-line box
    Numero,    // decimal box (es_ES form)
    Memo,      // box of several lines
    Marca,     // tick: 1 / 0
    Opcion,    // drop-down: "text=value|..." stores the value; "text|..." stores the text
    Lista,     // lookup control over a list of the module (valores names it)
    Fecha,     // date
    Clave,     // masked password, stored enciphered
    Mostrado,  // shown, not editable
};

struct CampoEmpresa {
    const char* pagina;
    const char* grupo;
    const char* etiqueta;
    const char* columna;
    TipoCampoEmpresa tipo;
    const char* valores = "";
};

const QList<CampoEmpresa>& CamposEmpresa();

// The choices of a field as (text, stored value) pairs; a null value stores the text.
QList<QPair<QString, QVariant>> OpcionesCampoEmpresa(const CampoEmpresa& campo);
