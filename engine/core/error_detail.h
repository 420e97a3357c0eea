// What a script error's message cannot say. The host receives a script error as "[1,line]text"
// with the text fixed by the runtime ("File open error occured. ..."); the detail beside it
// names what the text cannot: the controller path of a failed file operation, the font a script
// asked for and the fonts the job has, the type of an error value that is not a text. The host
// reads it after the job with the export GetScriptErrorDetail and shows it where it shows the
// error; nothing of it goes into the message.
#ifndef VANTREL_ENGINE_CORE_ERROR_DETAIL_H_
#define VANTREL_ENGINE_CORE_ERROR_DETAIL_H_

#include <string>

namespace vantrel {

// Job thread, just before raising the script error whose text is error_text: notes the detail
// of that error. A later error that ends the script with another text drops it.
void NoteErrorDetail(const char* error_text, const std::string& detail);

// Job thread, when error_text ended the script: keeps the noted detail if it was noted for this
// error (the final text ends with the noted one: a position may stand in front), else drops it.
// A detail given here replaces the noted one.
void SettleErrorDetail(const char* error_text, const std::string& detail = "");

// At the start of every job.
void ClearErrorDetail();

// The detail of the error that ended the last job; empty when there is none. Any thread.
std::string ErrorDetail();

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_ERROR_DETAIL_H_
