#pragma once
// The editors of the company settings window: one row per EMPRESAS column, with the page path
// (tabs joined by "/"), the group, the caption and the kind of editor.
#include <QList>
#include <QString>

enum class TipoEditorEmpresa {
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

struct EditorEmpresa {
    const char* pagina;
    const char* grupo;
    const char* etiqueta;
    const char* columna;
    TipoEditorEmpresa tipo;
    const char* valores = "";
};

const QList<EditorEmpresa>& EditoresEmpresa();

// The choices of a field as (text, stored value) pairs; a null value stores the text.
QList<QPair<QString, QVariant>> OpcionesEditorEmpresa(const EditorEmpresa& campo);
