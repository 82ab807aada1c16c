#ifndef FRAMEDPAGE_H
#define FRAMEDPAGE_H

#include "basedialog.h"

// Runs a page of type Page modally in a BaseDialog frame with the title and the minimise
// button (flags 5); frame and page live on the caller's stack and are gone when it returns.
// prepare(page) runs before the frame is shown, e.g. to connect the page's signals.
template <typename Page, typename Prepare> void execFramedPage(Prepare prepare)
{
    // Frame first, page second: the page is destroyed first and leaves the frame's layout
    // before the frame goes.
    BaseDialog frame;
    Page page;
    frame.AddMainControl(&page);
    frame.SetButtonsVisableFlags(5);
    prepare(page);
    frame.exec();
}

template <typename Page> void execFramedPage()
{
    execFramedPage<Page>([](Page &) {});
}

#endif // FRAMEDPAGE_H
