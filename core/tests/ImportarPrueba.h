/*
 * Writes small spreadsheet files to disk for tests. One function turns rows of variants into an
 * .xlsx workbook, the other packs named byte arrays into a zip archive, and neither depends on the
 * other. In both, the closing call is what completes the file, so its result is checked like the
 * opening one. A failed open, zip add or close is raised as std::runtime_error carrying the name
 * of the library call.
 */
#pragma once
// Workbooks written by the import tests: .xlsx through libxlsxwriter, .ods zipped with libzip.
#include <QDate>
#include <QFile>
#include <QString>
#include <QVariant>
#include <stdexcept>
#include <vector>

#include <xlsxwriter.h>
#include <zip.h>

namespace importarprueba {

// Cells by row: QString, int/double or QDate; an invalid QVariant leaves the cell empty.
using Filas = std::vector<std::vector<QVariant>>;

inline void escribeXlsx(const QString& ruta, const Filas& filas)
{
    lxw_workbook* libro = workbook_new(QFile::encodeName(ruta).constData());
    if (!libro) throw std::runtime_error("workbook_new");
    lxw_worksheet* hoja = workbook_add_worksheet(libro, "Datos");
    lxw_format* fecha = workbook_add_format(libro);
    format_set_num_format(fecha, "dd/mm/yyyy");
    // Stays empty: every cell goes to the first sheet, so a reader that took the second one would
    // find no data.
    workbook_add_worksheet(libro, "Segunda");
    for (size_t r = 0; r < filas.size(); ++r) {
        for (size_t c = 0; c < filas[r].size(); ++c) {
            const QVariant& v = filas[r][c];
            if (!v.isValid()) continue;
            if (v.typeId() == QMetaType::QDate) {
                const QDate d = v.toDate();
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(hoja, lxw_row_t(r), lxw_col_t(c), &dt, fecha);
            } else if (v.typeId() == QMetaType::QString) {
                worksheet_write_string(hoja, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            } else {
                worksheet_write_number(hoja, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
            }
        }
    }
    if (workbook_close(libro) != LXW_NO_ERROR) throw std::runtime_error("workbook_close");
}

inline void escribeZip(const QString& ruta, const std::vector<std::pair<const char*, QByteArray>>& miembros)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(ruta).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip_open");
    // With the last argument 0, libzip neither copies nor frees the buffer, and it reads it only
    // in zip_close. These copies must therefore live until the end of the function.
    std::vector<QByteArray> datos;
    datos.reserve(miembros.size());
    for (const auto& [nombre, contenido] : miembros) {
        datos.push_back(contenido);
        zip_source_t* s = zip_source_buffer(z, datos.back().constData(), zip_uint64_t(datos.back().size()), 0);
        if (zip_file_add(z, nombre, s, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip_file_add");
    }
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
}

} // namespace importarprueba
