#include "primer/channels.h"

#include <cstring>

namespace {

ut_channel the_in = nullptr;
ut_channel the_out = nullptr;
ut_channels the_all = nullptr;
ut_channels the_in_list = nullptr;
ut_channels the_out_list = nullptr;

}  // namespace

void setup_channels() {
  if (the_in != nullptr) return;
  the_in = UT_Channel(mkcasestring("in"));
  the_in->iokind = UT_EnumInput();
  the_out = UT_Channel(mkcasestring("out"));
  the_out->iokind = UT_EnumOutput();
  the_all = Consut_channels(the_in, Consut_channels(the_out, Nilut_channels()));
  the_in_list = Consut_channels(the_in, Nilut_channels());
  the_out_list = Consut_channels(the_out, Nilut_channels());
}

ut_channel chan_in() {
  return the_in;
}
ut_channel chan_out() {
  return the_out;
}
ut_channels all_channels() {
  return the_all;
}
ut_channels channels_in() {
  return the_in_list;
}
ut_channels channels_out() {
  return the_out_list;
}

// Looking the name up among the run's channels, instead of building the channel
// term of any name a driver writes, keeps misspelt names from piling up in the
// sharing table over a long run. Only the run's channels have a kind, so the
// answer is the same.
ut_channel known_channel(const char* name) {
  if (the_all == nullptr) return nullptr;
  for (ut_channels cell = the_all; cell->prod_sel == sel_Consut_channels;
       cell = cell->ut_channels_1) {
    ut_channel channel = cell->ut_channel_1;
    if (std::strcmp(channel->casestring_1->name, name) == 0 && channel->iokind != nullptr)
      return channel;
  }
  return nullptr;
}
