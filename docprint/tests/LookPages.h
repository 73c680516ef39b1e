#pragma once
// For a look at printed pages: with SERVALO_LOOK_DIR set, every page of a page store is drawn
// into "<name>-<page>.png" in that folder (A4 at 100 dpi).

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include "PageStore.h"

inline void WriteLookPages(const report::TPageStore& pages, const QString& name) {
  const QString look = qEnvironmentVariable("SERVALO_LOOK_DIR");
  if (look.isEmpty()) return;
  QDir().mkpath(look);
  for (int i = 0; i < pages.PageCount(); ++i) {
    QImage image(827, 1170, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    report::TPageStore::Paint(pages.Page(i), painter, 100);
    painter.end();
    image.save(QStringLiteral("%1/%2-%3.png").arg(look, name).arg(i + 1));
  }
}
