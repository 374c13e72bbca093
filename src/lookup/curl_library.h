// libcurl, loaded by the first run that looks contacts up: linked in, its own
// dependencies (TLS, Kerberos, LDAP ...) cost every run their memory.
#pragma once

#include <curl/curl.h>

#include <string>

namespace lookup {

// The functions of libcurl this program calls, named as libcurl names them
// without their "curl_" prefix.
struct CurlLibrary {
  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_timeout)(CURLM*, long*);
  CURLMcode (*multi_wait)(CURLM*, struct curl_waitfd*, unsigned int, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLU* (*url)();
  void (*url_cleanup)(CURLU*);
  CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
  void (*free)(void*);
};

// libcurl's functions, loaded on the first call; nullptr with `reason` set
// when it cannot be loaded.
const CurlLibrary* Curl(std::string& reason);

// Once Curl() has given the library: its functions.
const CurlLibrary& LoadedCurl();

}  // namespace lookup
