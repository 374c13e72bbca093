// How a copy's complaints are written, whatever their form: started one by
// one as the copy's kinds are accepted, then the copy forwarded into all of
// them at once, then finished together. The plain form and feedback reports
// are the two implementations; the copy's processing does not ask which.
#pragma once

#include "output/complaint_record.h"
#include "util/text_file_reader.h"

namespace output {

class ComplaintWriter {
 public:
  virtual ~ComplaintWriter() = default;
  // `complaint` goes to the file its path names; its target is its address
  // line.
  virtual void Start(const ComplaintRecord& complaint) = 0;
  // `copy` stands after the copy's header block; its remaining lines belong
  // to every complaint started.
  virtual void ForwardBody(util::TextReader& copy) = 0;
  // Every started complaint is complete when this returns.
  virtual void Finish() = 0;
};

}  // namespace output
