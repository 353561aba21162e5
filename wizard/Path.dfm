object pathform: Tpathform
  BorderIcons = []
  BorderStyle = bsSingle
  Caption = ' Installation - Installation Path Selection'
  ClientHeight = 326
  ClientWidth = 471
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  object Label1: TLabel
    Left = 89
    Top = 24
    Caption =
      ' in the following folder.'#13#10 +
      'To install to this folder, click Next.'#13#10 +
      'To install to a different folder, click Browse, and select another'#13#10 +
      'folder.'
  end
  object Bevel1: TBevel
    Left = 10
    Top = 280
    Width = 455
    Height = 9
    Shape = bsTopLine
  end
  object GroupBox1: TGroupBox
    Left = 47
    Top = 168
    Width = 377
    Height = 49
    Caption = 'Destination Folder'
    TabOrder = 0
    object path: TLabel
      Left = 8
      Top = 22
      Width = 273
      Height = 13
      AutoSize = False
      Caption = 'C:\Program Files\Tarnwick Fenwisp'
    end
    object Button1: TButton
      Left = 280
      Top = 16
      Width = 75
      Height = 25
      Caption = 'Browse'
      TabOrder = 0
      OnClick = Button1Click
    end
  end
  object Exit: TButton
    Left = 376
    Top = 296
    Width = 75
    Height = 25
    Caption = 'Exit'
    TabOrder = 1
    OnClick = ExitClick
  end
  object Prev: TButton
    Left = 144
    Top = 296
    Width = 75
    Height = 25
    Caption = '<< Prev'
    TabOrder = 2
    OnClick = PrevClick
  end
  object Next: TButton
    Left = 216
    Top = 296
    Width = 75
    Height = 25
    Caption = 'Next >>'
    Default = True
    TabOrder = 3
    OnClick = NextClick
  end
  object CheckBox1: TCheckBox
    Left = 46
    Top = 232
    Width = 427
    Height = 17
    Caption = ' on Windows startup(recommended)'
    Checked = True
    TabOrder = 4
  end
  object PTFolderBrowseDlg1: TPTFolderBrowseDlg
    Options = [ptfbCreateDeleteButtons, ptfbContextMenus, ptfbShowHidden]
    Root = 17                   // My Computer (CSIDL_DRIVES)
  end
end
