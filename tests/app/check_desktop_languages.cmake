# The desktop entry and the AppStream description name and describe the editor in its three
# languages: English as the untranslated text, Simplified and Traditional Chinese.
# cmake -DDESKTOP=quorin.desktop -DMETAINFO=org.quorin.Quorin.metainfo.xml -P check_desktop_languages.cmake
file(READ "${DESKTOP}" desktop)
foreach(key Name Comment GenericName)
  foreach(locale "" "\\[zh_CN\\]" "\\[zh_TW\\]")
    if(NOT desktop MATCHES "\n${key}${locale}=[^\n]+")
      message(SEND_ERROR "${DESKTOP}: no ${key}${locale}")
    endif()
  endforeach()
endforeach()
file(READ "${METAINFO}" metainfo)
foreach(element name summary p)
  foreach(lang "" " xml:lang=\"zh-CN\"" " xml:lang=\"zh-TW\"")
    if(NOT metainfo MATCHES "<${element}${lang}>")
      message(SEND_ERROR "${METAINFO}: no <${element}${lang}>")
    endif()
  endforeach()
endforeach()
