// The tables of a new database, in the order they are created. Comments run from "//" to
// the end of a line or between "/*" and "*/"; every statement ends with ";" and no string
// literal holds one. The seed rows follow this text (built from the seed data files).

/* Users and user groups */
CREATE TABLE [secUsers] (
  [User_id] Integer NOT NULL,
  [Parent_id] Integer DEFAULT 0,
  [User_name] Varchar(50) NOT NULL,
  [User_pass] Varchar(128) NULL,
  [Features] Integer DEFAULT 4095,
  [Expires] TinyInt DEFAULT 0,
  [Expire_date] Integer DEFAULT 0,
  [Expired] TinyInt DEFAULT 0,
  [Phone] Varchar(15) NULL,
  [Email] Varchar(128) NULL
);
CREATE UNIQUE INDEX [secUsers_K0] ON [secUsers] ([User_id]);
CREATE UNIQUE INDEX [secUsers_K1] ON [secUsers] ([User_name]);
CREATE UNIQUE INDEX [secUsers_K2] ON [secUsers] ([Parent_id], [User_id]);

/* Rights of a user or group on each secured screen */
CREATE TABLE [secUsersList] (
  [User_id] Integer NOT NULL,
  [Sec_ID] SmallInt NOT NULL,
  [Sec_name] Varchar(50) NOT NULL,
  [Features] Integer DEFAULT 0,
  CONSTRAINT [PK_secUsersList] PRIMARY KEY ([User_id], [Sec_ID])
);

/* Log of user operations */
CREATE TABLE [secLog] (
  [Log_date] Integer NOT NULL,
  [Log_time] Integer NOT NULL,
  [User_id] Integer NOT NULL,
  [Sec_ID] SmallInt NULL,
  [OP_Remarks] Varchar(100) NULL,
  CONSTRAINT [PK_secLog] PRIMARY KEY ([Log_date], [Log_time], [User_id])
);

/* Operating options, one row per key */
CREATE TABLE [Settings] (
  [Setting_id] Integer NOT NULL,
  [Setting_name] Varchar(50) NULL,
  [Setting_value] Varchar(500) NULL,
  [Dept_ID] Integer NOT NULL DEFAULT 0,
  [User_ID] Integer NOT NULL DEFAULT 0,
  CONSTRAINT [PK_Settings] PRIMARY KEY ([Setting_id], [Dept_ID], [User_ID])
);

/* Stored calls */
CREATE TABLE [Calls] (
  [Call_id] money NOT NULL DEFAULT 0,
  [Call_date] datetime NULL,
  [Call_time] SmallInt DEFAULT 0,
  [Call_type] TinyInt DEFAULT 0,
  [Call_key] Integer DEFAULT 0,
  [Key_id] SmallInt DEFAULT 0,
  [Phone] Varchar(15) NULL,
  [Duration] Integer DEFAULT 0,
  [Trunk] Integer DEFAULT 0,
  [Ext] Integer DEFAULT 0,
  [Acc_code] Integer NULL,
  [Acc_ext] Integer DEFAULT 0,
  [Code_a] Varchar(10) NULL,
  [Code_b] Varchar(10) NULL,
  [Tariff] money DEFAULT 0,
  [Tariff_Type] TinyInt DEFAULT 0,
  [Cost] money NULL,
  [Invoice_id] Integer NULL,
  [Con_Code] Integer NULL,
  CONSTRAINT [PK_Calls] PRIMARY KEY ([Call_id])
);
CREATE INDEX [CallsKey_01] ON [Calls] ([Call_date]);
CREATE INDEX [CallsKey_02] ON [Calls] ([Call_type]);
CREATE INDEX [CallsKey_03] ON [Calls] ([Key_id]);
CREATE INDEX [CallsKey_04] ON [Calls] ([Phone]);
CREATE INDEX [CallsKey_05] ON [Calls] ([Trunk]);
CREATE INDEX [CallsKey_06] ON [Calls] ([Ext]);
CREATE INDEX [CallsKey_07] ON [Calls] ([Acc_code]);
CREATE INDEX [CallsKey_08] ON [Calls] ([Call_key]);
CREATE INDEX [CallsKey_09] ON [Calls] ([Code_a]);
CREATE INDEX [CallsKey_10] ON [Calls] ([Code_b]);
CREATE INDEX [CallsKey_11] ON [Calls] ([Invoice_id]);
CREATE INDEX [CallsKey_12] ON [Calls] ([Call_time]);

/* Version record (created empty) */
CREATE TABLE [Data_ver] (
  [ID] SmallInt NULL,
  [AppVer] Varchar(20) NULL,
  [Notes] Varchar(100) NULL
);
CREATE UNIQUE INDEX [Data_verKey_0] ON [Data_ver] ([ID]);

/* Telephone-call invoices */
CREATE TABLE [Invoices] (
  [Invoice_id] Integer NOT NULL DEFAULT 0,
  [Invoice_date] datetime NULL,
  [Ext] Integer DEFAULT 0,
  [Cust_name] Varchar(50) NULL,
  [Cost_a] money DEFAULT 0,
  [Cost_b] money DEFAULT 0,
  [Cost_c] money DEFAULT 0,
  [Cost] money DEFAULT 0,
  [Extra_cost] money DEFAULT 0,
  [Total_cost] money DEFAULT 0,
  [Posted] bit NOT NULL DEFAULT 0,
  [Room_id] Varchar(10) NULL,
  [Rent_id] Integer NULL,
  CONSTRAINT [PK_Invoices] PRIMARY KEY ([Invoice_id])
);
CREATE INDEX [InvoicesKey_1] ON [Invoices] ([Invoice_date]);
CREATE INDEX [InvoicesKey_2] ON [Invoices] ([Ext]);

/* Headings of the built-in code lists */
CREATE TABLE [List_Names] (
  [List_id] SmallInt NOT NULL DEFAULT 0,
  [Name_a] Varchar(50) NULL,
  [Name_e] Varchar(50) NULL,
  [System] bit NOT NULL DEFAULT 0,
  [Can_Add] bit NOT NULL DEFAULT 0,
  CONSTRAINT [PK_List_Names] PRIMARY KEY ([List_id])
);

/* Items of the code lists */
CREATE TABLE [Lists] (
  [List_id] SmallInt NOT NULL,
  [Item_id] SmallInt NOT NULL,
  [Name_a] Varchar(50) NULL,
  [Name_e] Varchar(50) NULL,
  [Can_Edit] bit NOT NULL DEFAULT 0,
  [Can_Del] bit NOT NULL DEFAULT 0,
  CONSTRAINT [PK_Lists] PRIMARY KEY ([List_id], [Item_id])
);

/* Per-user option storage; the value column has no length, which means one character */
CREATE TABLE [Options] (
  [User_id] SmallInt NOT NULL DEFAULT 0,
  [Option_Name] Varchar(64) NOT NULL,
  [Option_Data] Varchar NULL,
  CONSTRAINT [PK_Options] PRIMARY KEY ([User_id], [Option_Name])
);

/* Older security model: functions, permissions, users */
CREATE TABLE [sec_Functions] (
  [Func_id] SmallInt NOT NULL DEFAULT 0,
  [Type_id] TinyInt DEFAULT 0,
  [Desc_a] Varchar(100) NULL,
  [Desc_e] Varchar(100) NULL,
  [Unit_name] Varchar(50) NULL,
  CONSTRAINT [PK_sec_Functions] PRIMARY KEY ([Func_id])
);
CREATE TABLE [sec_Perm] (
  [User_id] SmallInt NOT NULL DEFAULT 0,
  [Func_id] SmallInt NOT NULL DEFAULT 0,
  [Can_Open] bit NOT NULL DEFAULT 0,
  [Can_Add] bit NOT NULL DEFAULT 0,
  [Can_Edit] bit NOT NULL DEFAULT 0,
  [Can_Del] bit NOT NULL DEFAULT 0,
  CONSTRAINT [PK_sec_Perm] PRIMARY KEY ([User_id], [Func_id])
);
CREATE TABLE [sec_Users] (
  [User_id] SmallInt NOT NULL DEFAULT 0,
  [User_Name] Varchar(50) NULL,
  [User_Pass] Varchar(16) NULL,
  CONSTRAINT [PK_sec_Users] PRIMARY KEY ([User_id])
);

/* Tariff keys and base prices */
CREATE TABLE [Table_01] (
  [Key_id] SmallInt NOT NULL DEFAULT 0,
  [Key_Type] SmallInt DEFAULT 0,
  [Key_Code] Varchar(15) NULL,
  [Name_a] Varchar(50) NULL,
  [Name_e] Varchar(50) NULL,
  [Cost] money DEFAULT 0,
  [Cost_Type] SmallInt DEFAULT 0,
  [Group_id] SmallInt DEFAULT 0,
  CONSTRAINT [PK_Table_01] PRIMARY KEY ([Key_id])
);
CREATE INDEX [Table_01Key_1] ON [Table_01] ([Key_Code]);
CREATE INDEX [Table_01Key_2] ON [Table_01] ([Name_a]);
CREATE INDEX [Table_01Key_3] ON [Table_01] ([Name_e]);
CREATE INDEX [Table_01Key_4] ON [Table_01] ([Group_id]);
CREATE UNIQUE INDEX [Table_01Key_5] ON [Table_01] ([Key_Type], [Key_Code]);

/* Line access codes */
CREATE TABLE [Table_02] (
  [Acc_code] Integer NOT NULL DEFAULT 0,
  [Acc_text] Varchar(50) NULL,
  [Acc_ext] Integer DEFAULT 0,
  [Notes] Varchar(100) NULL,
  CONSTRAINT [PK_Table_02] PRIMARY KEY ([Acc_code])
);
CREATE UNIQUE INDEX [Table_02Key_1] ON [Table_02] ([Acc_text]);

/* Extensions */
CREATE TABLE [Table_03] (
  [Ext] Integer NOT NULL DEFAULT 0,
  [Dep_id] SmallInt DEFAULT 0,
  [Name_a] Varchar(50) NULL,
  [Name_e] Varchar(50) NULL,
  CONSTRAINT [PK_Table_03] PRIMARY KEY ([Ext])
);
CREATE INDEX [Table_03Key_1] ON [Table_03] ([Dep_id]);
CREATE INDEX [Table_03Key_2] ON [Table_03] ([Name_a]);
CREATE INDEX [Table_03Key_3] ON [Table_03] ([Name_e]);

/* Costing rules; criterion n uses Item_n, Operator_n, Value1_n and Value2_n */
CREATE TABLE [Table_04] (
  [Priority] SmallInt NOT NULL DEFAULT 0,
  [Name_a] Varchar(50) NULL,
  [Name_e] Varchar(50) NULL,
  [Item_1] bit NOT NULL DEFAULT 0,
  [Item_2] bit NOT NULL DEFAULT 0,
  [Item_3] bit NOT NULL DEFAULT 0,
  [Item_4] bit NOT NULL DEFAULT 0,
  [Item_5] bit NOT NULL DEFAULT 0,
  [Item_6] bit NOT NULL DEFAULT 0,
  [Item_7] bit NOT NULL DEFAULT 0,
  [Item_8] bit NOT NULL DEFAULT 0,
  [Item_9] bit NOT NULL DEFAULT 0,
  [Item_10] bit NOT NULL DEFAULT 0,
  [Item_11] bit NOT NULL DEFAULT 0,
  [Item_12] bit NOT NULL DEFAULT 0,
  [Item_13] bit NOT NULL DEFAULT 0,
  [Operator_1] SmallInt DEFAULT 0,
  [Operator_2] SmallInt DEFAULT 0,
  [Operator_3] SmallInt DEFAULT 0,
  [Operator_4] SmallInt DEFAULT 0,
  [Operator_5] SmallInt DEFAULT 0,
  [Operator_6] SmallInt DEFAULT 0,
  [Operator_7] SmallInt DEFAULT 0,
  [Operator_8] SmallInt DEFAULT 0,
  [Operator_9] SmallInt DEFAULT 0,
  [Operator_10] SmallInt DEFAULT 0,
  [Operator_11] SmallInt DEFAULT 0,
  [Operator_12] SmallInt DEFAULT 0,
  [Operator_13] SmallInt DEFAULT 0,
  [Value1_1] datetime NULL,
  [Value1_2] datetime NULL,
  [Value1_3] SmallInt DEFAULT 0,
  [Value1_4] Integer DEFAULT 0,
  [Value1_5] money DEFAULT 0,
  [Value1_6] SmallInt DEFAULT 0,
  [Value1_7] SmallInt DEFAULT 0,
  [Value1_8] SmallInt DEFAULT 0,
  [Value1_9] Integer DEFAULT 0,
  [Value1_10] Varchar(10) NULL,
  [Value1_11] Varchar(10) NULL,
  [Value1_12] SmallInt DEFAULT 0,
  [Value1_13] SmallInt DEFAULT 0,
  [Value2_1] datetime NULL,
  [Value2_2] datetime NULL,
  [Value2_3] SmallInt DEFAULT 0,
  [Value2_4] Integer DEFAULT 0,
  [Value2_5] money DEFAULT 0,
  [Value2_6] SmallInt DEFAULT 0,
  [Value2_7] SmallInt DEFAULT 0,
  [Value2_8] SmallInt DEFAULT 0,
  [Value2_9] Integer DEFAULT 0,
  [Value2_10] Varchar(20) NULL,
  [Value2_11] Varchar(20) NULL,
  [Value2_12] SmallInt DEFAULT 0,
  [Value2_13] SmallInt DEFAULT 0,
  [Func_id] SmallInt DEFAULT 0,
  [Amount] money DEFAULT 0,
  [Active] bit NOT NULL DEFAULT 0,
  CONSTRAINT [PK_Table_04] PRIMARY KEY ([Priority])
);
