// Image files and print pages of Gantt charts; removing a user's earlier
// images.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Dates.h"
#include "FileWriter.h"
#include "GanttImage.h"
#include "Output.h"
#include "Upload.h"

bool writeGanttFile(gdImagePtr image, const std::string& path, GanttFormat format, int quality) {
    if (!image) return false;
    int size = 0;
    void* bytes = format == GanttFormat::Png ? gdImagePngPtr(image, &size) : gdImageJpegPtr(image, &size, quality);
    if (!bytes) return false;
    FileWriter file;
    if (file.open(path)) file.write(std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(size)));
    gdFree(bytes);
    if (file.commit()) return true;
    logFileFailure(__FILE__, __LINE__, file);
    return false;
}

GanttPages ganttPages(int width, int labelBlock, int pixelsPerDay, int printFormat) {
    GanttPages p;
    p.labelBlock = labelBlock;
    const int pageWidth = printFormat != 0 ? 950 : 600;
    const int week = 7 * std::max(1, pixelsPerDay);
    // At least one week a page, however wide the label block.
    const int weeksPerPage = std::max(1, (pageWidth - labelBlock) / week);
    p.pageChart = week * weeksPerPage;
    const int n = std::max(0, (width - labelBlock - 1) / p.pageChart);
    for (int k = 0; k <= n; ++k) p.widths.push_back(labelBlock + p.pageChart + (k < n ? 1 : 0));
    return p;
}

GanttPages ganttPages(const GanttImage& g, int printFormat) {
    return ganttPages(g.width, g.labelWidth + g.hoursWidth + g.dateWidth + g.endDateWidth, g.pixelsPerDay,
                      printFormat);
}

GdImage makeGanttPrintPage(const GanttImage& g, const GanttPages& pages, int k) {
    if (!g.image || k < 0 || k >= static_cast<int>(pages.widths.size())) return nullptr;
    GdImage owned(gdImageCreate(pages.widths[k], g.height));
    gdImagePtr page = owned.get();
    if (!page) return nullptr;
    // The chart's colours in the chart's order: index 0 is the white
    // background before anything is copied, and the transparent mark hits it.
    for (const GanttColor* c : {&g.background, &g.header, &g.phaseBand, &g.phaseBar, &g.partBand, &g.partBar,
                                &g.gridLine, &g.black, &g.text, &g.red, &g.userBand, &g.userBar})
        gdImageColorAllocate(page, c->red, c->green, c->blue);
    gdImageColorTransparent(page, g.background.index);
    gdImageCopy(page, g.image.get(), 0, 0, 0, 0, pages.labelBlock, g.height);
    gdImageCopy(page, g.image.get(), pages.labelBlock, 0, pages.labelBlock + k * pages.pageChart, 0, pages.pageChart,
                g.height);
    return owned;
}

std::string ganttStamp() {
    DateRecord now;
    getCurrentDate(now);
    return strPrintf("%s_%d-%d-%d", now.date.c_str(), now.hour, now.minute, now.second);
}

std::string joinGanttPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

void removeGanttFiles(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    if (folder.empty() || prefix.empty()) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> doomed;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (!isPlainFileName(name) || name.compare(0, prefix.size(), prefix) != 0) continue;
        // The stamp follows the prefix: another user whose name extends this
        // one ("ann" and "ann_ProjPlan") keeps his files.
        if (name.size() <= prefix.size() || !std::isdigit(static_cast<unsigned char>(name[prefix.size()]))) continue;
        if (name.size() < prefix.size() + suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        doomed.push_back(std::move(name));
    }
    ::closedir(dir);
    for (const std::string& name : doomed) ::unlink(joinGanttPath(folder, name).c_str());
}
