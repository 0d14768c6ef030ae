#pragma once

namespace plomira::shell {

// What a page may have its web view do besides showing documents. The desktop asks before it acts.
enum class PageAsk {
  open_window,    // window.open, a link that targets another window
  save_response,  // a response the engine cannot show, which it would save as a file instead
  download,       // a download the engine started (a download link)
};

// Whether the web view does it: nothing ever opens another window and nothing is ever saved; a
// download is cancelled before it picks a destination. Navigation itself is the page recovery's.
bool page_may(PageAsk ask);

// Why the process that ran a page ended.
enum class PageProcessEnd { crashed, exceeded_memory, ended_by_program };

// Whether the page is loaded again in a new process: always, so the window never stays blank.
bool reload_after(PageProcessEnd end);

}  // namespace plomira::shell
